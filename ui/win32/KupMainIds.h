// The control ids of the dialog's controls: the dialog template gives them (ControlId), the
// view finds its controls by them. Only #defines: the resource compiler reads this file too.
#pragma once

#define IDC_RGCOM 100
#define IDC_RBCOM1 101
#define IDC_RBCOM2 102
#define IDC_BTNSTART 103
#define IDC_BTNEXIT 104
#define IDC_BTNCANCEL 105
#define IDC_LISTBOX 106
#define IDC_CBMEMCLEAR 107
#define IDC_GAUGE 108
#define IDC_IMAGE1 109
#define IDC_IMAGE2 110
