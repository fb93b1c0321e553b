// Compile-time tests on types that the record readers (JSON, rows) branch on.
#pragma once

#include <type_traits>
#include <vector>

namespace platform {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace platform
