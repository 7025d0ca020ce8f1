// Reference counting shared by every object of the layer.
#pragma once

#include <atomic>

#include "d3d8_api.h"

namespace d3d8 {

// Base of every object: a debug id for the call log and a virtual destructor.
class Object {
 public:
  virtual ~Object() = default;
  unsigned id() const { return id_; }
  void setId(unsigned id) { id_ = id; }

 private:
  unsigned id_ = 0;
};

// Implements IUnknown for an interface; the object deletes itself at the last Release.
template <class Interface>
class RefCounted : public Interface, public Object {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) onFinalRelease();
    return left;
  }

 protected:
  virtual void onFinalRelease() { delete this; }

 private:
  std::atomic<ULONG> refs_{1};
};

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
