// Records of the resources built into the program: the embedding generator writes one table of
// these, and the dialog templates are resources of type RT_DIALOG.
#pragma once

#include <cstddef>

#include "win_types.h"

struct WinResourceEntry {
  const char* name;  // upper-case name, or null for an integer id
  WORD id;           // integer id when name is null
  WORD type;         // integer resource type: 10 RCDATA, 5 DIALOG
  const void* data;
  std::size_t size;
};

// Defined by lr_resources (the generated table and the dialog templates); programs that do not
// link lr_resources have none.
extern "C" const WinResourceEntry* LrEmbeddedResources(std::size_t* count);
extern "C" const WinResourceEntry* LrDialogResources(std::size_t* count);

// Dialog template records (type RT_DIALOG). Rectangles are in dialog units.
struct WinDialogItem {
  int id;
  const char* windowClass;  // "BUTTON", "COMBOBOX" or "STATIC"
  const char* text;         // null for none
  short x, y, cx, cy;
  DWORD style;
};

struct WinDialogTemplate {
  const char* title;
  DWORD style;
  short x, y, cx, cy;
  const char* fontFace;
  WORD pointSize;
  const WinDialogItem* items;
  int itemCount;
};
