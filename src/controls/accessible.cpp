#include "controls/accessible.h"

#include <oleacc.h>

#include <string>

#include "controls/check_list.h"
#include "controls/new_gauge.h"
#include "controls/system_library.h"

namespace tw {

namespace {

// IAccessible's interface id, as the system defines it.
const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// oleacc.dll from the system folder, loaded when a reader first asks.
struct Oleacc {
  using CreateStdFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using LresultFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  CreateStdFn createStd = nullptr;
  LresultFn lresultFromObject = nullptr;
};

const Oleacc& oleacc() {
  static const Oleacc api = [] {
    Oleacc a;
    if (HMODULE m = loadSystemLibrary("oleacc.dll")) {
      a.createStd = reinterpret_cast<Oleacc::CreateStdFn>(reinterpret_cast<void*>(GetProcAddress(m, "CreateStdAccessibleObject")));
      a.lresultFromObject = reinterpret_cast<Oleacc::LresultFn>(reinterpret_cast<void*>(GetProcAddress(m, "LresultFromObject")));
    }
    return a;
  }();
  return api;
}

BSTR bstr(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (s && n) MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), s, n);
  return s;
}

std::string textOf(HWND w) {
  int n = GetWindowTextLengthA(w);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// A label's text as spoken: without the '&' that marks its access key.
std::string withoutAccessMark(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The text of the nearest label before the window among its siblings, as the system names a
// control that has no text of its own.
std::string labelBefore(HWND w) {
  char cls[32];
  for (HWND s = GetWindow(w, GW_HWNDPREV); s; s = GetWindow(s, GW_HWNDPREV)) {
    GetClassNameA(s, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0 && lstrcmpiA(cls, "TwLabel") != 0) continue;
    std::string t = textOf(s);
    if (!t.empty()) return withoutAccessMark(t);
  }
  return {};
}

class AccessibleControl : public IAccessible {
 public:
  AccessibleControl(HWND w, AccessibleKind kind, IAccessible* standard) : hwnd_(w), kind_(kind), std_(standard) {}
  virtual ~AccessibleControl() {
    if (std_) std_->Release();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IDispatch: readers use the IAccessible calls.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: what the control is.
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override {
    if (!n) return E_POINTER;
    *n = kind_ == AccessibleKind::CheckList ? itemCount() : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The items are simple elements of this object, not objects of their own.
    return validChild(child) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!validChild(child)) return E_INVALIDARG;
    std::string name;
    if (isItem(child)) {
      name = itemText(child.lVal - 1);
    } else if (kind_ == AccessibleKind::Label) {
      name = textOf(hwnd_);
    } else {
      // A picture is the product's, named as its window is; the others by their label.
      if (kind_ != AccessibleKind::Picture) name = labelBefore(hwnd_);
      if (name.empty()) name = textOf(GetAncestor(hwnd_, GA_ROOT));
    }
    *out = bstr(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!validChild(child)) return E_INVALIDARG;
    if (kind_ != AccessibleKind::Gauge || isItem(child)) return S_FALSE;
    *out = bstr(newGaugeText(newGaugeState(hwnd_)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    if (!validChild(child)) return E_INVALIDARG;
    out->vt = VT_I4;
    if (isItem(child)) {
      out->lVal = ROLE_SYSTEM_CHECKBUTTON;
      return S_OK;
    }
    switch (kind_) {
      case AccessibleKind::Label: out->lVal = ROLE_SYSTEM_STATICTEXT; break;
      case AccessibleKind::Picture: out->lVal = ROLE_SYSTEM_GRAPHIC; break;
      case AccessibleKind::Gauge: out->lVal = ROLE_SYSTEM_PROGRESSBAR; break;
      case AccessibleKind::CheckList: out->lVal = ROLE_SYSTEM_LIST; break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    if (!validChild(child)) return E_INVALIDARG;
    out->vt = VT_I4;
    long state = 0;
    if (isItem(child)) {
      int index = child.lVal - 1;
      CheckState check = checkListState(hwnd_, index);
      state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
      if (check != CheckState::Unchecked) state |= STATE_SYSTEM_CHECKED;
      // A required component stays checked: the reader says it cannot be changed.
      if (check == CheckState::Grayed) state |= STATE_SYSTEM_UNAVAILABLE;
      if (SendMessageA(hwnd_, LB_GETCURSEL, 0, 0) == index) {
        state |= STATE_SYSTEM_SELECTED;
        if (GetFocus() == hwnd_) state |= STATE_SYSTEM_FOCUSED;
      }
    } else {
      if (!IsWindowVisible(hwnd_)) state |= STATE_SYSTEM_INVISIBLE;
      if (kind_ == AccessibleKind::CheckList) {
        state |= STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == hwnd_) state |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowEnabled(hwnd_)) state |= STATE_SYSTEM_UNAVAILABLE;
      } else {
        state |= STATE_SYSTEM_READONLY;
      }
    }
    out->lVal = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
    if (!x || !y || !w || !h) return E_POINTER;
    if (!validChild(child)) return E_INVALIDARG;
    if (!isItem(child)) return std_ ? std_->accLocation(x, y, w, h, child) : E_NOTIMPL;
    RECT r;
    if (SendMessageA(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(child.lVal - 1), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
      return E_FAIL;
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    *x = r.left;
    *y = r.top;
    *w = r.right - r.left;
    *h = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!validChild(child)) return E_INVALIDARG;
    if (!isItem(child) || checkListState(hwnd_, child.lVal - 1) == CheckState::Grayed) return S_FALSE;
    *out = bstr(checkListState(hwnd_, child.lVal - 1) == CheckState::Checked ? "Uncheck" : "Check");
    return S_OK;
  }

  // The rest is the window's, as the system's object tells it.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override { return std_ ? std_->get_accParent(out) : E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override { return none(out); }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return none(out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (topic) *topic = 0;
    return none(file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override { return none(out); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override { return std_ ? std_->get_accFocus(out) : E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return std_ ? std_->get_accSelection(out) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return std_ ? std_->accSelect(flags, child) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    return std_ ? std_->accNavigate(dir, start, out) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return std_ ? std_->accHitTest(x, y, out) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  static HRESULT none(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }
  int itemCount() const {
    LRESULT n = SendMessageA(hwnd_, LB_GETCOUNT, 0, 0);
    return n > 0 ? static_cast<int>(n) : 0;
  }
  bool isItem(const VARIANT& child) const { return child.vt == VT_I4 && child.lVal != CHILDID_SELF; }
  bool validChild(const VARIANT& child) const {
    if (child.vt != VT_I4) return false;
    if (child.lVal == CHILDID_SELF) return true;
    return kind_ == AccessibleKind::CheckList && child.lVal >= 1 && child.lVal <= itemCount();
  }
  std::string itemText(int index) const {
    LRESULT n = SendMessageA(hwnd_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(hwnd_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
  }

  LONG refs_ = 1;
  HWND hwnd_;
  AccessibleKind kind_;
  IAccessible* std_;
};

}  // namespace

void notifyValueChange(HWND window) { NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF); }

void notifyStateChange(HWND window, int child) { NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, child); }

LRESULT answerGetObject(HWND window, WPARAM wParam, LPARAM lParam, AccessibleKind kind) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
  const Oleacc& api = oleacc();
  if (!api.lresultFromObject) return 0;
  IAccessible* standard = nullptr;
  if (api.createStd) api.createStd(window, OBJID_CLIENT, kIidAccessible, reinterpret_cast<void**>(&standard));
  auto* object = new AccessibleControl(window, kind, standard);
  LRESULT r = api.lresultFromObject(kIidAccessible, wParam, object);
  object->Release();
  return r > 0 ? r : 0;
}

}  // namespace tw
