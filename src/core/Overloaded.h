#pragma once

namespace pelorin {

// A visitor for std::visit made of lambdas, one per case:
//   std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value);
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
// C++20 deduces this by itself; Clang 14 does not yet.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace pelorin
