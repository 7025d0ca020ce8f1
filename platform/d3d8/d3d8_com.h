// Base of the layer's objects and helpers for the references they hold.
#pragma once

#include "d3d8_api.h"
#include "win_com.h"

namespace d3d8 {

// Base of every object: a debug id for the call log and a virtual destructor.
class Object {
 public:
  virtual ~Object() = default;
  unsigned Id() const { return id_; }
  void SetId(unsigned id) { id_ = id; }

 private:
  unsigned id_ = 0;
};

// An interface object of the layer: COM reference counting and a debug id.
template <class Interface>
class RefCounted : public ComObject<Interface>, public Object {};

template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// Replaces a held reference, taking one on the new object first.
template <class T, class U>
void Assign(T*& slot, U* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

}  // namespace d3d8
