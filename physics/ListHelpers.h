#pragma once
#include <vector>

namespace sys::physics {

// Pointer lists are searched from the last element to the first.
template <typename T>
bool ListHolds(const std::vector<T>& list, const void* item)
{
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == item)
            return true;
    return false;
}

// Removes the last occurrence by moving the last element into its slot.
template <typename T>
bool RemoveFromBack(std::vector<T>& list, const void* item)
{
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == item) {
            list[i] = list.back();
            list.pop_back();
            return true;
        }
    }
    return false;
}

} // namespace sys::physics
