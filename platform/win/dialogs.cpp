// Modal dialogs from our dialog templates, built with GTK 3, and the dialog item messages.
// Our headers come first: GLib defines TRUE and FALSE as macros.
#include "win_internal.h"
#include "win_resources.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A GTK callback gets a single data pointer; this carries both the dialog and the control's id
// through it.
struct WinDialogRef {
  WinDialog* dialog;
  int id;
};

namespace {

constexpr const char* kDialogFont = "Liberation Sans";
constexpr WORD BN_CLICKED = 0;

// The widget belongs to the GTK container it is put in, and ref points to an entry owned by
// WinDialog::refs. Neither is released through this struct.
struct Control {
  int id;
  std::string windowClass;
  DWORD style;
  GtkWidget* widget;
  WinDialogRef* ref;
};

}  // namespace

struct WinDialog {
  HWND hwnd = nullptr;
  DLGPROC proc = nullptr;
  GtkWidget* window = nullptr;
  std::vector<Control> controls;
  // Signal handlers keep the addresses of these refs, so each is allocated on its own; growing the
  // vector then moves only the owning pointers.
  std::vector<std::unique_ptr<WinDialogRef>> refs;
  // Set by EndDialog and watched by PumpUntilEnded. Once it is true, Command and CloseBox send
  // nothing more to the procedure.
  bool ended = false;
  INT_PTR result = 0;
};

bool WinEnsureGtk() {
  // The outcome is kept for the whole process, so a failed start is not tried again.
  static int state = 0;  // 0 untried, 1 up, -1 no display
  if (state == 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    if (state == 1) WinWatchDisplay();  // in place of GDK's handler, which exits silently
  }
  return state == 1;
}

namespace {

struct BaseUnits {
  int x, y;
};

// Average character width and height of the dialog font, as dialog-unit bases (4 x units and
// 8 y units per base).
BaseUnits DialogBaseUnits(WORD pointSize) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  // GDK reports a negative resolution when none is set; 96 dpi then stands in.
  pango_cairo_context_set_resolution(context, dpi > 0 ? dpi : 96.0);
  PangoFontDescription* font = pango_font_description_from_string(kDialogFont);
  pango_font_description_set_size(font, pointSize * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
  // The sample holds 52 letters, so width / 26 is twice the average width, and adding 1 before
  // halving rounds it. A width of 338 gives 13, then (13 + 1) / 2 = 7.
  return {(width / 26 + 1) / 2, height};
}

// Runs once per process. The provider applies to the whole screen, so every rule is confined to
// the lr-dialog class that DialogBoxParamA puts on its windows.
void InstallStyle() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  std::string text = std::string(".lr-dialog { font-family: \"") + kDialogFont + "\"; font-size: 8pt; }\n" +
                     ".lr-dialog button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
                     ".lr-dialog entry { padding: 0 3px; min-height: 0; }\n"
                     ".lr-dialog combobox button { padding: 0 2px; }\n"
                     ".lr-dialog checkbutton { padding: 0; min-height: 0; }\n"
                     ".lr-dialog check { min-width: 12px; min-height: 12px; margin: 0 4px 0 0; }\n";
  gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the local one can go.
  g_object_unref(css);
}

// The low four bits of a button's style hold its kind; the remaining bits are flags and must be
// masked off before comparing.
bool IsPushButton(const Control& c) {
  if (c.windowClass != "BUTTON") return false;
  DWORD kind = c.style & 0xF;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// With duplicate ids the first control in d->controls wins. The pointer refers into that vector,
// so it is valid only while no control is added.
Control* FindControl(WinDialog* d, int id) {
  for (Control& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Events can still arrive after EndDialog, hence the check. An id without a control is sent too,
// with a zero lParam: Escape yields IDCANCEL even in a dialog that has no such button.
void Command(WinDialog* d, int id) {
  if (d->ended) return;
  Control* c = FindControl(d, id);
  d->proc(d->hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
          c ? reinterpret_cast<LPARAM>(c->widget) : 0);
}

// The close box: WM_CLOSE, and when the procedure leaves it to default processing, IDCANCEL.
void CloseBox(WinDialog* d) {
  if (d->ended) return;
  if (!d->proc(d->hwnd, WM_CLOSE, 0, 0)) Command(d, IDCANCEL);
}

void OnClicked(GtkWidget*, gpointer data) {
  auto* ref = static_cast<WinDialogRef*>(data);
  Command(ref->dialog, ref->id);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  CloseBox(static_cast<WinDialog*>(data));
  // TRUE stops GTK's default handling, which would destroy the window while DialogBoxParamA still
  // uses it.
  return TRUE;
}

gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* d = static_cast<WinDialog*>(data);
  // The mask drops lock keys such as Caps Lock, which would otherwise count as modifiers and
  // disable the keys below.
  guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  switch (event->keyval) {
    case GDK_KEY_Escape:
      if (mods) return FALSE;
      Command(d, IDCANCEL);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: {
      if (mods) return FALSE;
      // Return presses the push button that has the focus. With the focus on anything else, such
      // as a check box or a combo box's entry, it stands for IDOK.
      int id = IDOK;
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      for (const Control& c : d->controls)
        if (c.widget == focus && IsPushButton(c)) id = c.id;
      Command(d, id);
      return TRUE;
    }
    // Alt+F4 takes the route of the close box, so the procedure sees WM_CLOSE before any IDCANCEL.
    case GDK_KEY_F4:
      if (mods != GDK_MOD1_MASK) return FALSE;
      CloseBox(d);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returns null for a window class it doesn't know, and the caller then leaves the item out. The
// ref is handed to the "clicked" signal as a bare pointer, so it must live as long as the widget.
GtkWidget* MakeWidget(const WinDialogItem& item, WinDialogRef* ref) {
  std::string cls = item.windowClass ? item.windowClass : "";
  const char* text = item.text ? item.text : "";
  if (cls == "BUTTON") {
    DWORD kind = item.style & 0xF;
    if (kind == BS_GROUPBOX) {
      GtkWidget* frame = gtk_frame_new(item.text);
      gtk_widget_set_can_focus(frame, FALSE);
      return frame;
    }
    // Any button kind other than a group box or an automatic check box becomes a plain push
    // button.
    GtkWidget* w = kind == BS_AUTOCHECKBOX ? gtk_check_button_new_with_label(text)
                                           : gtk_button_new_with_label(text);
    g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), ref);
    return w;
  }
  if (cls == "COMBOBOX") return gtk_combo_box_text_new_with_entry();
  if (cls == "STATIC") {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
  }
  return nullptr;
}

// Our open modal windows, innermost last. When one closes, the one below it gets the focus
// back (a window manager would do this; without one nobody else does).
std::vector<GtkWidget*>& ModalStack() {
  static std::vector<GtkWidget*> stack;
  return stack;
}

// Takes the keyboard focus once the window is viewable; before that the X server refuses it.
gboolean OnMapped(GtkWidget* window, GdkEvent*, gpointer) {
  if (GdkWindow* w = gtk_widget_get_window(window)) gdk_window_focus(w, GDK_CURRENT_TIME);
  return FALSE;
}

void PushModal(GtkWidget* window) {
  ModalStack().push_back(window);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
}

void PopModal(GtkWidget* window) {
  auto& stack = ModalStack();
  // Removes the window by value, wherever it stands in the stack, before the topmost remaining one
  // is presented.
  std::erase(stack, window);
  if (!stack.empty()) gtk_window_present_with_time(GTK_WINDOW(stack.back()), GDK_CURRENT_TIME);
}

// The flag is taken by reference because callbacks run from inside this loop change it. It is
// tested again after each GTK event, so nothing further is dispatched once the dialog has ended.
void PumpUntilEnded(const bool& ended) {
  while (!ended) {
    bool busy = false;
    while (!ended && gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
      busy = true;
    }
    if (ended) break;
    busy |= WinDispatchPending();
    // Waits only when neither GTK nor WinDispatchPending had work; otherwise the loop goes
    // straight round again.
    if (!busy) WinWaitForMessage(2);
  }
}

// The dialog's own procedure is called only while the record still points to a dialog. After
// DialogBoxParamA clears that pointer, messages go to DefWindowProcA.
LRESULT DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  if (w && w->dialog && w->dialog->proc) return w->dialog->proc(hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Null for an unknown handle, for a window that isn't a dialog and for a dialog that has been
// closed. The item functions below rely on this to reject such handles.
WinDialog* DialogOf(HWND hwnd) {
  WinWindowRecord* w = WinFindWindow(hwnd);
  return w ? w->dialog : nullptr;
}

}  // namespace

// Runs the dialog to its end and returns the value given to EndDialog, or -1 when the resource or
// procedure is absent or there is no display. The owner window is ignored.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND, DLGPROC proc, LPARAM param) {
  HRSRC res = FindResourceA(instance, templateName, RT_DIALOG);
  if (!res || !proc) return -1;
  const auto* tpl = static_cast<const WinDialogTemplate*>(LockResource(LoadResource(instance, res)));
  if (!tpl) return -1;
  if (!WinEnsureGtk()) {
    fprintf(stderr, "%s: no display to show the dialog on\n", tpl->title);
    return -1;
  }
  InstallStyle();
  BaseUnits units = DialogBaseUnits(tpl->pointSize);
  // Converts dialog units to pixels, rounding down for positive values. With bases of 6 and 13, a
  // width of 50 units is 50 * 6 / 4 = 75 pixels and a height of 14 is 14 * 13 / 8 = 22.
  auto px = [&](int du) { return du * units.x / 4; };
  auto py = [&](int du) { return du * units.y / 8; };

  // Lives on this stack frame while signal handlers, refs and the window record all point to it.
  // The widgets must therefore be destroyed and record->dialog cleared before the function
  // returns.
  WinDialog d;
  d.proc = proc;
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_style_context_add_class(gtk_widget_get_style_context(d.window), "lr-dialog");
  gtk_window_set_title(GTK_WINDOW(d.window), tpl->title);
  gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(d.window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (tpl->style & DS_CENTER) gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_CENTER);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, px(tpl->cx), py(tpl->cy));
  gtk_container_add(GTK_CONTAINER(d.window), fixed);

  // Group boxes go in first so that they lie behind the controls they frame.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < tpl->itemCount; ++i) {
      const WinDialogItem& item = tpl->items[i];
      bool group = item.windowClass && std::string(item.windowClass) == "BUTTON" &&
                   (item.style & 0xF) == BS_GROUPBOX;
      // Pass 0 takes only the group boxes and pass 1 everything else.
      if (group != (pass == 0)) continue;
      // The ref comes before the widget because MakeWidget connects its address to the signal.
      d.refs.push_back(std::make_unique<WinDialogRef>(WinDialogRef{&d, item.id}));
      GtkWidget* w = MakeWidget(item, d.refs.back().get());
      if (!w) continue;
      // A combo box's template height includes its drop-down list, so the entry keeps its natural
      // height (-1). A null windowClass can't reach this line, as MakeWidget returns null for it.
      int height = std::string(item.windowClass) == "COMBOBOX" ? -1 : py(item.cy);
      gtk_widget_set_size_request(w, px(item.cx), height);
      gtk_fixed_put(GTK_FIXED(fixed), w, px(item.x), py(item.y));
      d.controls.push_back({item.id, item.windowClass, item.style, w, d.refs.back().get()});
    }
  }
  // Tab order is template order.
  GList* chain = nullptr;
  // Walks the template rather than d.controls, whose order has the group boxes moved to the front.
  // The g_list_find test keeps a widget from entering the chain twice when items share an id.
  for (int i = 0; i < tpl->itemCount; ++i)
    for (const Control& c : d.controls)
      if (c.id == tpl->items[i].id && (tpl->items[i].style & WS_TABSTOP) && !g_list_find(chain, c.widget))
        chain = g_list_append(chain, c.widget);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);

  auto* record = new WinWindowRecord;
  record->proc = DialogWindowProc;
  record->title = tpl->title;
  record->style = tpl->style;
  record->dialog = &d;
  // The handle must exist before WM_INITDIALOG is sent: the procedure fills its controls through
  // it, and DialogOf finds them by way of this record.
  d.hwnd = WinRegisterWindow(record);

  g_signal_connect(d.window, "delete-event", G_CALLBACK(OnDelete), &d);
  g_signal_connect(d.window, "key-press-event", G_CALLBACK(OnKey), &d);

  // Picks the first tab stop in template order; items for which no widget was made are passed
  // over.
  GtkWidget* firstTab = nullptr;
  for (int i = 0; i < tpl->itemCount && !firstTab; ++i)
    if (tpl->items[i].style & WS_TABSTOP)
      if (Control* c = FindControl(&d, tpl->items[i].id)) firstTab = c->widget;
  // As in Windows, a nonzero answer to WM_INITDIALOG asks for the default focus, while zero means
  // the procedure has placed the focus itself.
  if (proc(d.hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param) && firstTab)
    gtk_widget_grab_focus(firstTab);
  // The procedure may have called EndDialog during WM_INITDIALOG; the window is then never shown.
  if (!d.ended) {
    PushModal(d.window);
    gtk_widget_show_all(d.window);
    gtk_window_present(GTK_WINDOW(d.window));
    PumpUntilEnded(d.ended);
    PopModal(d.window);
  }
  gtk_widget_destroy(d.window);
  d.window = nullptr;
  // Has to come before DestroyWindow, so that messages sent during destruction no longer reach the
  // dialog procedure.
  record->dialog = nullptr;
  DestroyWindow(d.hwnd);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return d.result;
}

// Only marks the end and hides the window. It can be called from a handler of one of the dialog's
// own widgets, so destroying them is left to DialogBoxParamA once its loop has returned.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  WinDialog* d = DialogOf(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  if (d->window) gtk_widget_hide(d->window);
  return TRUE;
}

// Translates item messages into calls on the GTK widget. An unknown dialog, control or message
// gives 0.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  WinDialog* d = DialogOf(dialog);
  Control* c = d ? FindControl(d, id) : nullptr;
  if (!c) return 0;
  if (c->windowClass == "COMBOBOX") {
    GtkComboBox* combo = GTK_COMBO_BOX(c->widget);
    GtkTreeModel* model = gtk_combo_box_get_model(combo);
    int count = gtk_tree_model_iter_n_children(model, nullptr);
    switch (msg) {
      case CB_INSERTSTRING: {
        // The signed cast turns an all-ones wParam back into -1, which means append. With three
        // items, -1 and 3 both insert at 3, and 4 is refused with CB_ERR.
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!lParam || index > count) return CB_ERR;
        if (index < 0) index = count;
        gtk_combo_box_text_insert(GTK_COMBO_BOX_TEXT(combo), index, nullptr,
                                  reinterpret_cast<const char*>(lParam));
        return index;
      }
      case CB_ADDSTRING: {
        if (!lParam) return CB_ERR;
        const char* text = reinterpret_cast<const char*>(lParam);
        int index = count;
        // A sorted box inserts before the first item that compares greater, ignoring ASCII case.
        // Adding "Batang" to "Arial" and "Courier" gives index 1, and an equal text goes after the
        // existing one. This counts on the items being in order already; CB_INSERTSTRING doesn't
        // sort.
        if (c->style & CBS_SORT) {
          for (int i = 0; i < count; ++i) {
            GtkTreeIter it;
            gchar* item = nullptr;
            gtk_tree_model_iter_nth_child(model, &it, nullptr, i);
            gtk_tree_model_get(model, &it, 0, &item, -1);
            bool after = item && g_ascii_strcasecmp(text, item) < 0;
            // gtk_tree_model_get returned a copy of the string, which is ours to free.
            g_free(item);
            if (after) {
              index = i;
              break;
            }
          }
        }
        gtk_combo_box_text_insert(GTK_COMBO_BOX_TEXT(combo), index, nullptr, text);
        return index;
      }
      case CB_GETCOUNT:
        return count;
      case CB_SETCURSEL: {
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        // Any index out of range, -1 included, clears the selection. The entry is emptied
        // separately because GTK leaves its text in place when no item is active.
        if (index < 0 || index >= count) {
          gtk_combo_box_set_active(combo, -1);
          gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), "");
          return CB_ERR;
        }
        gtk_combo_box_set_active(combo, index);
        return index;
      }
      case CB_GETCURSEL:
        // GTK gives -1 when no item is active, which includes text typed into the entry.
        return gtk_combo_box_get_active(combo);
      case CB_GETLBTEXT: {
        auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
        GtkTreeIter it;
        if (index < 0 || !gtk_tree_model_iter_nth_child(model, &it, nullptr, index)) return CB_ERR;
        gchar* item = nullptr;
        gtk_tree_model_get(model, &it, 0, &item, -1);
        std::string s = item ? item : "";
        g_free(item);
        // The caller's buffer must hold the text and its terminator, one byte more than the
        // returned length. A null lParam asks for the length alone.
        if (lParam) memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
        return static_cast<LRESULT>(s.size());
      }
      default:
        return 0;
    }
  }
  if (c->windowClass == "BUTTON" && GTK_IS_CHECK_BUTTON(c->widget)) {
    GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(c->widget);
    switch (msg) {
      case BM_GETCHECK:
        return gtk_toggle_button_get_active(toggle) ? BST_CHECKED : BST_UNCHECKED;
      case BM_SETCHECK:
        // Changing the state of a GTK check button emits "clicked". Blocking the handler, found by
        // its ref, keeps a change made by the program from reaching the procedure as a user's
        // click.
        g_signal_handlers_block_matched(c->widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, c->ref);
        gtk_toggle_button_set_active(toggle, wParam == BST_CHECKED);
        g_signal_handlers_unblock_matched(c->widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, c->ref);
        return 0;
      default:
        return 0;
    }
  }
  return 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  WinDialog* d = DialogOf(dialog);
  if (!d || !FindControl(d, id)) return FALSE;
  SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0);
  return TRUE;
}

// Also reads as unchecked when the control doesn't exist or isn't a check box.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

namespace {
void OnMessageBoxResponse(GtkDialog*, gint, gpointer data) { *static_cast<bool*>(data) = true; }
}  // namespace

// Returns IDOK however the box was closed, since the response code isn't looked at, and 0 when
// there is no display and the text went to stderr.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  const char* t = text ? text : "";
  const char* c = caption ? caption : "Error";
  if (!WinEnsureGtk()) {
    std::string line = t;
    // Line breaks become spaces so that the message stays on one line of output.
    for (char& ch : line)
      if (ch == '\n') ch = ' ';
    fprintf(stderr, "%s: %s\n", c, line.c_str());
    return 0;
  }
  GtkMessageType kind = (type & 0xF0) == MB_ICONERROR ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
  // The text is passed through "%s" because this parameter is a printf format; a percent sign in
  // the message would otherwise be interpreted.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_OK, "%s", t);
  gtk_window_set_title(GTK_WINDOW(box), c);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  if (type & MB_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  bool done = false;
  // Closing the box by its close button or Escape also emits a response, so the loop below ends in
  // those cases too.
  g_signal_connect(box, "response", G_CALLBACK(OnMessageBoxResponse), &done);
  PushModal(box);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  PumpUntilEnded(done);
  PopModal(box);
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return IDOK;
}
