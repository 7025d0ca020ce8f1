// DirectX-file-style reader: the file object, enumerators, data objects and references.
// Reads text, binary and MSZIP-compressed .X data from memory.
#pragma once

#include "win_types.h"

// Results of the reader (facility 0x876, codes from 850).
inline constexpr HRESULT DXFILE_OK = 0;
inline constexpr HRESULT MakeXFileError(DWORD code) {
  return static_cast<HRESULT>(0x88760000u | code);
}
inline constexpr HRESULT DXFILEERR_BADOBJECT = MakeXFileError(850);
inline constexpr HRESULT DXFILEERR_BADVALUE = MakeXFileError(851);
inline constexpr HRESULT DXFILEERR_BADTYPE = MakeXFileError(852);
inline constexpr HRESULT DXFILEERR_BADALLOC = MakeXFileError(854);
inline constexpr HRESULT DXFILEERR_NOTFOUND = MakeXFileError(855);
inline constexpr HRESULT DXFILEERR_BADFILETYPE = MakeXFileError(861);
inline constexpr HRESULT DXFILEERR_BADFILEVERSION = MakeXFileError(862);
inline constexpr HRESULT DXFILEERR_BADFILEFLOATSIZE = MakeXFileError(863);
inline constexpr HRESULT DXFILEERR_BADFILECOMPRESSIONTYPE = MakeXFileError(864);
inline constexpr HRESULT DXFILEERR_BADFILE = MakeXFileError(865);
inline constexpr HRESULT DXFILEERR_PARSEERROR = MakeXFileError(866);
inline constexpr HRESULT DXFILEERR_NOTEMPLATE = MakeXFileError(867);
inline constexpr HRESULT DXFILEERR_BADARRAYSIZE = MakeXFileError(868);
inline constexpr HRESULT DXFILEERR_BADDATAREFERENCE = MakeXFileError(869);
inline constexpr HRESULT DXFILEERR_NOMOREOBJECTS = MakeXFileError(871);

// Load options of CreateEnumObject; only memory sources are supported.
using DXFILELOADOPTIONS = DWORD;
inline constexpr DXFILELOADOPTIONS DXFILELOAD_FROMMEMORY = 0x2;

struct DXFILELOADMEMORY {
  LPVOID lpMemory;
  DWORD dSize;
};

// {3D82AB44-62DA-11CF-AB39-0020AF71E433}: the data interface shares the Mesh template's value.
inline constexpr GUID IID_IDirectXFileData = {
    0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
inline constexpr GUID IID_IDirectXFileObject = {
    0x6B1C9A52, 0x0E4D, 0x4C71, {0x9A, 0x3E, 0x5D, 0x61, 0x27, 0x80, 0xB4, 0x10}};
inline constexpr GUID IID_IDirectXFileDataReference = {
    0x6B1C9A52, 0x0E4D, 0x4C71, {0x9A, 0x3E, 0x5D, 0x61, 0x27, 0x80, 0xB4, 0x11}};
inline constexpr GUID IID_IDirectXFileEnumObject = {
    0x6B1C9A52, 0x0E4D, 0x4C71, {0x9A, 0x3E, 0x5D, 0x61, 0x27, 0x80, 0xB4, 0x12}};
inline constexpr GUID IID_IDirectXFile = {
    0x6B1C9A52, 0x0E4D, 0x4C71, {0x9A, 0x3E, 0x5D, 0x61, 0x27, 0x80, 0xB4, 0x13}};

struct IDirectXFileData;

// Anything met inside a data object: a data object or a reference to one.
struct IDirectXFileObject : IUnknown {
  // Copies the name with its terminator; with a NULL buffer only *size is set (needed length).
  // An unnamed object has the empty name.
  virtual HRESULT GetName(LPSTR name, DWORD* size) = 0;
  // The object's own GUID, or all zero when the file gives none.
  virtual HRESULT GetId(GUID* id) = 0;
};

struct IDirectXFileData : IDirectXFileObject {
  // member NULL: the whole object, packed in declaration order (WORD 2 bytes, DWORD 4, FLOAT 4,
  // DOUBLE 8, CHAR 1, STRING a char pointer); otherwise one top-level member.
  virtual HRESULT GetData(LPCSTR member, DWORD* size, void** data) = 0;
  virtual HRESULT GetType(const GUID** type) = 0;
  // Children in file order; DXFILEERR_NOMOREOBJECTS after the last.
  virtual HRESULT GetNextObject(IDirectXFileObject** child) = 0;
};

struct IDirectXFileDataReference : IDirectXFileObject {
  virtual HRESULT Resolve(IDirectXFileData** data) = 0;
};

struct IDirectXFileEnumObject : IUnknown {
  // Top-level data objects in file order; DXFILEERR_NOMOREOBJECTS after the last.
  virtual HRESULT GetNextDataObject(IDirectXFileData** data) = 0;
};

struct IDirectXFile : IUnknown {
  // source is a DXFILELOADMEMORY* for DXFILELOAD_FROMMEMORY. The whole file is parsed here, so
  // malformed data fails this call.
  virtual HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options,
                                   IDirectXFileEnumObject** enumObject) = 0;
  // Adds the templates of an .X stream (any form) to the ones every later file may use.
  virtual HRESULT RegisterTemplates(LPVOID data, DWORD size) = 0;
};

HRESULT DirectXFileCreate(IDirectXFile** file);
