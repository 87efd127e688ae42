// TNewGauge: a horizontal progress bar with a sunken frame and a centred percentage whose
// colours invert where the bar runs under it ("TNewGauge" window class). Every change that
// alters a value repaints the control at once, without waiting for the message queue; setting
// a value that is already in force does nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "util/error.h"

namespace tw {

constexpr char kNewGaugeClass[] = "TNewGauge";
constexpr int kNewGaugeDefaultWidth = 100;
constexpr int kNewGaugeDefaultHeight = 16;

// The framework's invalid-operation error.
class EInvalidOperation : public Error {
 public:
  using Error::Error;
};

// Messages that let another process (the GUI tests) read a gauge: the answer is the value.
constexpr UINT kGaugeGetMinValue = WM_APP + 0x400;
constexpr UINT kGaugeGetMaxValue = WM_APP + 0x401;
constexpr UINT kGaugeGetProgress = WM_APP + 0x402;
constexpr UINT kGaugeGetPaintCount = WM_APP + 0x403;  // paints since creation

struct NewGaugeState {
  int32_t minValue = 0;
  int32_t maxValue = 100;
  int32_t progress = 25;
  bool showText = true;
  COLORREF foreColor = 0x800000;
  COLORREF backColor = 0xFFFFFF;
  uint32_t paintCount = 0;
};

void registerNewGaugeClass(HINSTANCE instance);
HWND createNewGauge(HWND parent, int id, int x, int y);

// A read-only view of the control's values.
const NewGaugeState& newGaugeState(HWND gauge);

void newGaugeSetProgress(HWND gauge, int32_t value);
// Throw EInvalidOperation ("Value must be between %d and %d") for an inverted range.
void newGaugeSetMinValue(HWND gauge, int32_t value);
void newGaugeSetMaxValue(HWND gauge, int32_t value);
void newGaugeSetShowText(HWND gauge, bool value);
void newGaugeSetForeColor(HWND gauge, COLORREF value);
void newGaugeSetBackColor(HWND gauge, COLORREF value);

// The percentage text for a state: "66 %", or "error" for an empty range.
std::string newGaugeText(const NewGaugeState& state);

// The one paint routine, for WM_PAINT and WM_PRINTCLIENT alike.
void paintNewGauge(HWND gauge, HDC dc);

}  // namespace tw
