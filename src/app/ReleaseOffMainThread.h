#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace pelorin {

// Frees `value` on a worker thread of Qt's global pool instead of the calling thread: freeing a
// dashboard of a thousand projects' records takes the main thread 10-30 ms. The value is moved,
// never copied, so the worker drops the last reference the caller had. Only for plain records
// (texts, lists, maps, times): nothing that belongs to a thread (no QObject, no QPixmap).
template <class T> void releaseOffMainThread(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    auto* doomed = new std::decay_t<T>(std::move(value));
    // The pool waits for its tasks when the application ends, so nothing is left unfreed.
    (void)QtConcurrent::run([doomed] { delete doomed; });
}

} // namespace pelorin
