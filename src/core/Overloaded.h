#pragma once

namespace pelorin {

// A visitor for std::visit made of lambdas, one per case:
//   std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value);
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};

} // namespace pelorin
