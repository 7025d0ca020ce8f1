// COM-style objects over a parsed document: each object keeps the document alive.
#include <cstring>
#include <memory>
#include <new>

#include "win_com.h"
#include "xfile_api.h"
#include "xfile_document.h"

namespace {

using xfile::Document;
using xfile::Node;

// Serves the usual two calls: with a null out it only reports the size, then the caller passes a
// buffer. The size includes the terminator, so "Cube" needs 5. A buffer that is too small is left
// untouched and the needed size is reported.
HRESULT CopyName(const std::string& name, LPSTR out, DWORD* size) {
  if (!size) return E_POINTER;
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!out) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return DXFILEERR_BADVALUE;
  }
  std::memcpy(out, name.c_str(), needed);
  *size = needed;
  return S_OK;
}

// A view of one node. node_ is a plain pointer into the document's tree, which is why doc_ must be
// held beside it. The child cursor belongs to this object, so two objects on one node walk its
// children independently.
class DataObject final : public ComObject<IDirectXFileData> {
 public:
  DataObject(std::shared_ptr<const Document> doc, const Node* node)
      : doc_(std::move(doc)), node_(node) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IDirectXFileData || iid == IID_IDirectXFileObject) {
      AddRef();
      *object = static_cast<IDirectXFileData*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT GetName(LPSTR name, DWORD* size) override { return CopyName(node_->name, name, size); }

  // An object without an id succeeds with a zero GUID.
  HRESULT GetId(GUID* id) override {
    if (!id) return E_POINTER;
    *id = node_->hasId ? node_->id : GUID{};
    return S_OK;
  }

  // Gives out a pointer into the node's packed data, not a copy. It is valid only while the
  // document is held, and all objects on this node share the same bytes. A null member selects the
  // whole block.
  HRESULT GetData(LPCSTR member, DWORD* size, void** data) override {
    if (!size || !data) return E_POINTER;
    std::uint32_t offset = 0, bytes = static_cast<std::uint32_t>(node_->data.size());
    if (member) {
      const Node::Span* span = nullptr;
      // The loop runs to the end, so the last of several equal names wins.
      for (const Node::Span& s : node_->spans)
        if (s.member == member) span = &s;
      if (!span) return DXFILEERR_BADDATAREFERENCE;
      offset = span->offset;
      bytes = span->size;
    }
    *size = bytes;
    *data = const_cast<std::uint8_t*>(node_->data.data()) + offset;
    return S_OK;
  }

  // Points into the template, which the document keeps alive, so the caller must not free it.
  HRESULT GetType(const GUID** type) override {
    if (!type) return E_POINTER;
    *type = &node_->type->guid;
    return S_OK;
  }

  HRESULT GetNextObject(IDirectXFileObject** child) override;

  const Node* DocumentNode() const { return node_; }

 private:
  std::shared_ptr<const Document> doc_;
  const Node* node_;
  std::size_t next_ = 0;
};

// Stands for a reference among the children. ref_ points into the parent's child list and is valid
// through doc_.
class Reference final : public ComObject<IDirectXFileDataReference> {
 public:
  Reference(std::shared_ptr<const Document> doc, const xfile::Child* ref)
      : doc_(std::move(doc)), ref_(ref) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IDirectXFileDataReference || iid == IID_IDirectXFileObject) {
      AddRef();
      *object = static_cast<IDirectXFileDataReference*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT GetName(LPSTR name, DWORD* size) override {
    // The target's name comes first, because a reference made by GUID alone has no name of its
    // own.
    return CopyName(ref_->target ? ref_->target->name : ref_->refName, name, size);
  }

  // Reports the GUID written in the reference, not the target's; it is zero for a reference by
  // name only.
  HRESULT GetId(GUID* id) override {
    if (!id) return E_POINTER;
    *id = ref_->refHasGuid ? ref_->refGuid : GUID{};
    return S_OK;
  }

  HRESULT Resolve(IDirectXFileData** data) override {
    if (!data) return E_POINTER;
    *data = nullptr;
    // Each success creates a new object with its own child cursor, so callers compare DataIdentity
    // rather than pointers to recognise the same target.
    if (!ref_->target) return DXFILEERR_BADDATAREFERENCE;
    *data = new (std::nothrow) DataObject(doc_, ref_->target);
    return *data ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::shared_ptr<const Document> doc_;
  const xfile::Child* ref_;
};

// Defined after Reference because it creates one. The cursor only moves forward; walking the
// children again takes a new object.
HRESULT DataObject::GetNextObject(IDirectXFileObject** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  if (next_ >= node_->children.size()) return DXFILEERR_NOMOREOBJECTS;
  const xfile::Child& c = node_->children[next_++];
  if (c.node)
    *child = new (std::nothrow) DataObject(doc_, c.node.get());
  else
    *child = new (std::nothrow) Reference(doc_, &c);
  return *child ? S_OK : E_OUTOFMEMORY;
}

class EnumObject final : public ComObject<IDirectXFileEnumObject> {
 public:
  explicit EnumObject(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IDirectXFileEnumObject) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // Yields top-level objects in document order; nested ones are reached through GetNextObject.
  HRESULT GetNextDataObject(IDirectXFileData** data) override {
    if (!data) return E_POINTER;
    *data = nullptr;
    if (next_ >= doc_->objects.size()) return DXFILEERR_NOMOREOBJECTS;
    *data = new (std::nothrow) DataObject(doc_, doc_->objects[next_++].get());
    return *data ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::shared_ptr<const Document> doc_;
  std::size_t next_ = 0;
};

// Holds the templates registered so far, which serve as the starting set for each later parse.
class File final : public ComObject<IDirectXFile> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IDirectXFile) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options,
                           IDirectXFileEnumObject** enumObject) override {
    if (!enumObject) return E_POINTER;
    *enumObject = nullptr;
    if (options != DXFILELOAD_FROMMEMORY) return DXFILEERR_BADVALUE;
    const auto* memory = static_cast<const DXFILELOADMEMORY*>(source);
    // A null pointer is accepted only together with size zero.
    if (!memory || (!memory->lpMemory && memory->dSize > 0)) return DXFILEERR_BADVALUE;
    // Shared ownership lets the enumerator and its objects outlive this file object.
    auto doc = std::make_shared<Document>();
    HRESULT hr = xfile::ParseDocument(
        {static_cast<const std::uint8_t*>(memory->lpMemory), memory->dSize}, templates_, true,
        *doc);
    if (FAILED(hr)) return hr;
    *enumObject = new (std::nothrow) EnumObject(std::move(doc));
    return *enumObject ? S_OK : E_OUTOFMEMORY;
  }

  // Parses into a local document, so a failure leaves the registered templates as they were. Data
  // objects aren't accepted here.
  HRESULT RegisterTemplates(LPVOID data, DWORD size) override {
    if (!data) return DXFILEERR_BADVALUE;
    Document doc;
    HRESULT hr = xfile::ParseDocument({static_cast<const std::uint8_t*>(data), size}, templates_,
                                      false, doc);
    if (FAILED(hr)) return hr;
    // The parsed set began as a copy of templates_, so assigning it keeps the earlier templates.
    templates_ = doc.templates;
    return S_OK;
  }

 private:
  xfile::TemplateSet templates_;
};

}  // namespace

// The node's address serves as the identity and is meant for comparison only. It stays unique only
// while the document is alive. A null data gives null.
const void* xfile::DataIdentity(IDirectXFileData* data) {
  const auto* object = dynamic_cast<const DataObject*>(data);
  return object ? object->DocumentNode() : nullptr;
}

HRESULT DirectXFileCreate(IDirectXFile** file) {
  if (!file) return DXFILEERR_BADVALUE;
  *file = new (std::nothrow) File();
  return *file ? S_OK : E_OUTOFMEMORY;
}
