// Giving back a held reference.
#pragma once

// Releases the reference and clears the pointer; NULL is skipped.
template <typename Interface>
void ReleaseReference(Interface*& object) {
  if (!object) return;
  object->Release();
  object = nullptr;
}
