#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace pelorin {

namespace release {

struct Doomed
{
    virtual ~Doomed() = default;
};

template <class T> struct DoomedValue final : Doomed
{
    explicit DoomedValue(T&& doomed) : value(std::move(doomed)) {}
    T value;
};

void hand(std::unique_ptr<Doomed> doomed);

} // namespace release

// Frees `value` on the release thread instead of the calling thread: freeing a dashboard of a
// thousand projects' records takes the main thread 10-30 ms. The value is moved, never copied, so
// that thread drops the last reference the caller had. Only for plain records (texts, lists, maps,
// times): nothing that belongs to a thread (no QObject, no QPixmap).
//
// The release thread is one thread, started at the first release and kept for the life of the
// process: it sleeps without waking while nothing comes, so a refresh starts no thread and leaves
// none to time out. Whatever it still holds when the process ends is freed before it exits.
template <class T> void releaseOffMainThread(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    release::hand(std::make_unique<release::DoomedValue<std::decay_t<T>>>(std::move(value)));
}

// Waits until everything handed to the release thread so far has been freed.
void waitForReleases();

} // namespace pelorin
