// Reads an .X file through the reader's interfaces and describes everything it finds, one line
// per object: depth, type, name, data (floats shown rounded), then references.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "rm_templates.h"
#include "xfile_api.h"

namespace xfile_test {

// Prints Data1 to Data3 and leaves out the eight Data4 bytes, so GUIDs that differ only there read
// the same. The text is 18 characters plus the terminator, well within s.
inline std::string GuidText(const GUID& g) {
  char s[40];
  std::snprintf(s, sizeof s, "%08X-%04X-%04X", g.Data1, g.Data2, g.Data3);
  return s;
}

// Recurses depth first: an object's line is written before those of its children, and each level
// adds one leading space. Text is appended, so out keeps what it already held.
inline void Describe(IDirectXFileData* data, int depth, std::string& out, bool withData) {
  const GUID* type = nullptr;
  data->GetType(&type);
  DWORD size = 0;
  data->GetName(nullptr, &size);
  std::string name(size, '\0');
  data->GetName(name.data(), &size);
  // The reported size counts the terminating null: "abc" gives 4 and is cut to 3. A size of zero
  // leaves the name empty.
  name.resize(size ? size - 1 : 0);
  void* bytes = nullptr;
  DWORD bytesSize = 0;
  data->GetData(nullptr, &bytesSize, &bytes);
  out += std::string(depth, ' ') + GuidText(*type) + " '" + name + "' " + std::to_string(bytesSize);
  // The data here is a pointer to the string, so the characters are printed; the address itself
  // could change between runs.
  if (withData && *type == TID_D3DRMTextureFilename && bytesSize == sizeof(char*)) {
    out += std::string(" \"") + *static_cast<const char**>(bytes) + "\"";
  } else if (withData) {
    // Data as 32-bit words (pointers to strings differ between files and are skipped).
    for (DWORD i = 0; i + 4 <= bytesSize && i < 4096; i += 4) {
      // Words print as unsigned integers, so the float 1.0 shows as 1065353216. One to three
      // trailing bytes are left out.
      std::uint32_t w;
      std::memcpy(&w, static_cast<char*>(bytes) + i, 4);
      out += ' ';
      out += std::to_string(w);
    }
  }
  out += "\n";
  for (;;) {
    IDirectXFileObject* child = nullptr;
    if (FAILED(data->GetNextObject(&child))) break;
    IDirectXFileData* childData = nullptr;
    IDirectXFileDataReference* ref = nullptr;
    // A successful query adds its own reference, released apart from child's. A child of neither
    // kind adds no line.
    if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)))) {
      Describe(childData, depth + 1, out, withData);
      childData->Release();
    } else if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference,
                                               reinterpret_cast<void**>(&ref)))) {
      IDirectXFileData* target = nullptr;
      out += std::string(depth + 1, ' ') + "ref ";
      // Only the target's name is written, without recursion, so references that form a cycle
      // cannot loop.
      if (SUCCEEDED(ref->Resolve(&target))) {
        DWORD n = 0;
        target->GetName(nullptr, &n);
        std::string t(n, '\0');
        target->GetName(t.data(), &n);
        out += t.c_str();
        target->Release();
      } else {
        out += "(unresolved)";
      }
      out += "\n";
      ref->Release();
    }
    child->Release();
  }
}

// S_OK and the description, or the first failure.
inline HRESULT DescribeFile(const void* bytes, std::size_t size, std::string& out,
                            bool withData = true) {
  IDirectXFile* file = nullptr;
  HRESULT hr = DirectXFileCreate(&file);
  if (FAILED(hr)) return hr;
  hr = file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
  IDirectXFileEnumObject* objects = nullptr;
  DXFILELOADMEMORY source{const_cast<void*>(bytes), static_cast<DWORD>(size)};
  if (SUCCEEDED(hr)) hr = file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects);
  // Released before hr is tested, so success and failure share one release.
  file->Release();
  if (FAILED(hr)) return hr;
  for (;;) {
    IDirectXFileData* top = nullptr;
    hr = objects->GetNextDataObject(&top);
    if (FAILED(hr)) break;
    Describe(top, 0, out, withData);
    top->Release();
  }
  objects->Release();
  // Running out of objects is the normal end of a walk. Another code is returned as it is, with
  // the text gathered so far left in out.
  return hr == DXFILEERR_NOMOREOBJECTS ? S_OK : hr;
}

}  // namespace xfile_test
