// Work arrays of the marshaller and the unmarshaller: each starts in a
// static area and moves to a malloc'd one of twice the capacity whenever it
// fills, so that ordinary values need no allocation and deep ones are
// bounded only by memory, never by the C stack.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace Growable {

// Doubles the capacity of `arr`, whose static area is `first`, keeping its
// first `used` entries. False, with nothing changed, when memory is short
// or the doubled size does not fit.
template <typename T>
bool grow(T*& arr, const T* first, uint32_t& cap, uint32_t used) {
  if (cap > UINT32_MAX / 2 || (size_t)cap * 2 > SIZE_MAX / sizeof(T)) return false;
  uint32_t ncap = cap * 2;
  T* a = (T*)malloc(sizeof(T) * ncap);
  if (a == nullptr) return false;
  memcpy(a, arr, sizeof(T) * used);
  if (arr != first) free(arr);
  arr = a;
  cap = ncap;
  return true;
}

// Frees a malloc'd array and returns to the static area.
template <typename T, size_t N>
void release(T*& arr, T (&first)[N], uint32_t& cap) {
  if (arr == first) return;
  free(arr);
  arr = first;
  cap = N;
}

}  // namespace Growable
