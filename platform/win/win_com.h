// Reference counting shared by the COM-style objects of every platform layer.
#pragma once

#include <atomic>

#include "win_types.h"

// Implements IUnknown for an interface: the count starts at one, the last Release deletes the
// object, and QueryInterface answers no interface unless the object overrides it.
template <class Interface>
class ComObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};
