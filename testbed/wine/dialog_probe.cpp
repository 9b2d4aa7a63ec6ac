// dialog_probe: what a setup page shows, read from its windows the way a
// screen reader would, so that a test can check the page and not a
// picture of it.
//
//   dialog_probe.exe <window title>
//
// Takes the topmost visible window with that title and prints one line for
// each of its controls, in the order they were made:
//
//   control|<n>|<class>|<visible>|<enabled>|<x> <y> <width> <height>|<fit>|<ticked>|<text>
//
// with the position in the window's client area (a radio button's too,
// which is a child of its group), <fit> "fits" when the text, measured in
// the control's own font, fits its control (wrapped where the control
// wraps), "clipped" when it does not, "-" for a control whose text is not
// a label (an edit's is what was typed), <ticked> 1 or 0 for a check box
// or a radio button, "masked" for an edit that masks what is typed (its
// text is then not shown), and "-" for any other control; then
//
//   tab|<n> <n> ...   the controls Tab visits, from the first
//   focus|<n>         the control with the keyboard focus, or -1
//
// Exit codes: 0 done, 1 no such window or bad usage.
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace
{
const int MAX_CONTROLS = 64;
const int TEXT_CHARS = 1024;
// A check box's box and the gap before its text, at 96 DPI.
const int CHECK_BOX_WIDTH = 18;
// What a push button's frame takes of its width.
const int BUTTON_FRAME = 6;

struct Found
{
    const char *title;
    HWND window;
};

BOOL CALLBACK FindTopmost(HWND window, LPARAM data)
{
    Found *found = reinterpret_cast<Found *>(data);
    char title[256];
    if (IsWindowVisible(window) && GetWindowTextA(window, title, sizeof title) > 0 &&
        strcmp(title, found->title) == 0)
    {
        found->window = window;
        return FALSE; // windows come topmost first
    }
    return TRUE;
}

struct Controls
{
    HWND window[MAX_CONTROLS];
    int count;
};

BOOL CALLBACK Collect(HWND window, LPARAM data)
{
    Controls *controls = reinterpret_cast<Controls *>(data);
    if (controls->count < MAX_CONTROLS)
    {
        controls->window[controls->count++] = window;
    }
    return TRUE;
}

int IndexOf(const Controls &controls, HWND window)
{
    for (int i = 0; i < controls.count; ++i)
    {
        if (controls.window[i] == window)
        {
            return i;
        }
    }
    return -1;
}

// The control's font, made again in this process from its description
// (a font handle belongs to the process that made it); Tahoma 8, what the
// pages are measured in, when the description cannot be read.
HFONT FontOf(HWND control)
{
    LOGFONTW description;
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font == NULL || GetObjectW(font, sizeof description, &description) != sizeof description)
    {
        memset(&description, 0, sizeof description);
        description.lfHeight = -11;
        lstrcpyW(description.lfFaceName, L"Tahoma");
    }
    return CreateFontIndirectW(&description);
}

// A check box or a radio button: a button whose text follows its box.
bool IsTickBox(HWND control)
{
    wchar_t className[64];
    const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return GetClassNameW(control, className, 64) != 0 && lstrcmpiW(className, L"Button") == 0 &&
           (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
            type == BS_AUTORADIOBUTTON);
}

// "fits", "clipped" or "-".
const char *Fit(HWND control, const wchar_t *className, const wchar_t *text, int width, int height)
{
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    UINT format = DT_CALCRECT;
    int room = width;
    if (lstrcmpiW(className, L"Static") == 0)
    {
        format |= DT_WORDBREAK;
        if ((style & SS_NOPREFIX) != 0)
        {
            format |= DT_NOPREFIX;
        }
    }
    else if (lstrcmpiW(className, L"Button") == 0)
    {
        format |= DT_SINGLELINE;
        room = IsTickBox(control) ? width - CHECK_BOX_WIDTH : width - BUTTON_FRAME;
    }
    else
    {
        return "-";
    }
    if (text[0] == L'\0')
    {
        return "fits";
    }
    const HDC screen = GetDC(NULL);
    const HFONT font = FontOf(control);
    const HGDIOBJ before = SelectObject(screen, font);
    RECT needed = {0, 0, room, 0};
    DrawTextW(screen, text, -1, &needed, format);
    SelectObject(screen, before);
    DeleteObject(font);
    ReleaseDC(NULL, screen);
    return needed.right <= room && needed.bottom <= height ? "fits" : "clipped";
}

void PrintControl(HWND page, const Controls &controls, int index)
{
    const HWND control = controls.window[index];
    wchar_t className[64];
    wchar_t text[TEXT_CHARS];
    if (GetClassNameW(control, className, 64) == 0)
    {
        className[0] = L'\0';
    }
    // WM_GETTEXT reaches another process's control; GetWindowText does not.
    text[0] = L'\0';
    SendMessageW(control, WM_GETTEXT, TEXT_CHARS, reinterpret_cast<LPARAM>(text));
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(NULL, page, reinterpret_cast<POINT *>(&rect), 2);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    char shown[TEXT_CHARS * 3];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, shown, sizeof shown, NULL, NULL) == 0)
    {
        shown[0] = '\0';
    }
    char kind[64];
    WideCharToMultiByte(CP_UTF8, 0, className, -1, kind, sizeof kind, NULL, NULL);
    const bool masked = lstrcmpiW(className, L"Edit") == 0 &&
                        (GetWindowLongW(control, GWL_STYLE) & ES_PASSWORD) != 0;
    const char *ticked = masked                                                    ? "masked"
                         : !IsTickBox(control)                                     ? "-"
                         : SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1"
                                                                                   : "0";
    if (masked)
    {
        shown[0] = '\0';
    }
    printf("control|%d|%s|%d|%d|%ld %ld %d %d|%s|%s|%s\n", index, kind,
           IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0,
           static_cast<long>(rect.left), static_cast<long>(rect.top), width, height,
           Fit(control, className, text, width, height), ticked, shown);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: dialog_probe.exe <window title>\n");
        return 1;
    }
    Found found = {argv[1], NULL};
    EnumWindows(FindTopmost, reinterpret_cast<LPARAM>(&found));
    if (found.window == NULL)
    {
        fprintf(stderr, "dialog_probe: no visible window \"%s\"\n", argv[1]);
        return 1;
    }
    Controls controls;
    controls.count = 0;
    EnumChildWindows(found.window, Collect, reinterpret_cast<LPARAM>(&controls));
    for (int i = 0; i < controls.count; ++i)
    {
        PrintControl(found.window, controls, i);
    }

    printf("tab|");
    const HWND first = GetNextDlgTabItem(found.window, NULL, FALSE);
    HWND at = first;
    for (int visited = 0; at != NULL && visited < controls.count; ++visited)
    {
        printf(visited == 0 ? "%d" : " %d", IndexOf(controls, at));
        at = GetNextDlgTabItem(found.window, at, FALSE);
        if (at == first)
        {
            break;
        }
    }
    printf("\n");

    GUITHREADINFO thread;
    memset(&thread, 0, sizeof thread);
    thread.cbSize = sizeof thread;
    const DWORD owner = GetWindowThreadProcessId(found.window, NULL);
    printf("focus|%d\n",
           GetGUIThreadInfo(owner, &thread) ? IndexOf(controls, thread.hwndFocus) : -1);
    return 0;
}
