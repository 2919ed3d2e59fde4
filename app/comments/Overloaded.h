#pragma once
// One visitor made of several lambdas, for std::visit over the variants of targets and records.

namespace tarlo {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace tarlo
