#pragma once

#include <sys/stat.h>

namespace pelorin::test {

// Sets the process's umask for the life of the object (tests of file modes run under 000, where
// only explicit modes keep anything private).
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

} // namespace pelorin::test
