// The WebKitGTK side of the lock-down: the engine's settings and widget signals, reached through the
// library the web view already loaded (no build-time dependency on its headers).
#include "web/webview_lockdown.h"

#include <wx/webview.h>

#include <dlfcn.h>


namespace vt {
namespace {

using GetSettingsFn = void* (*)(void* webView);
using SetBoolFn = void (*)(void* settings, int value);
using ConnectFn = unsigned long (*)(void* instance, const char* signal, void (*handler)(), void* data,
                                    void (*destroy)(void*, void*), int flags);
using EventStateFn = int (*)(const void* event, unsigned* state);
using EventKeyvalFn = int (*)(const void* event, unsigned* keyval);
using EventButtonFn = int (*)(const void* event, unsigned* button);

// Looks a function up by name among the libraries already loaded into the process. It yields null
// when none exports the name, and every caller checks for that before calling.
template <class F>
F Symbol(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// GDK's modifier bit and key values, compared with what the event accessors report.
constexpr unsigned kAltMask = 1u << 3;   // GDK_MOD1_MASK
constexpr unsigned kKeyF10 = 0xffc7;     // GDK_KEY_F10
constexpr unsigned kKeyAltL = 0xffe9, kKeyAltR = 0xffea;

// Key handler on the native view. If the accessors are missing, state and keyval stay 0 and no key
// is stopped. Otherwise any key held with Alt, F10, or either Alt key alone is kept from the view.
int OnKeyPress(void*, const void* event, void*)
{
    static const auto getState = Symbol<EventStateFn>("gdk_event_get_state");
    static const auto getKeyval = Symbol<EventKeyvalFn>("gdk_event_get_keyval");
    unsigned state = 0, keyval = 0;
    if (getState)
        getState(event, &state);
    if (getKeyval)
        getKeyval(event, &keyval);
    const bool systemKey = (state & kAltMask) != 0 || keyval == kKeyF10 || keyval == kKeyAltL || keyval == kKeyAltR;
    return systemKey ? 1 : 0;  // TRUE stops the key here
}

// Stops only button 3 (GDK's right button). Other presses pass, and so does every press when the
// accessor is missing.
int OnButtonPress(void*, const void* event, void*)
{
    static const auto getButton = Symbol<EventButtonFn>("gdk_event_get_button");
    unsigned button = 0;
    if (getButton)
        getButton(event, &button);
    return button == 3 ? 1 : 0;
}

}  // namespace

int LockDownWebView(wxWebView& view)
{
    // The toolkit-level switches and vetoes come first, so they hold even when the native part
    // below cannot be reached and 0 is returned.
    view.EnableContextMenu(false);
    view.EnableHistory(false);
    view.Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& event) {
        if (!IsLocalPreviewAddress(event.GetURL().wc_str()))
            event.Veto();
    });
    view.Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& event) { event.Veto(); });

    void* webView = view.GetNativeBackend();
    if (!webView)
        return 0;
    // Both handlers are connected with no data and default flags. If the connect function is not
    // found, the key and button filters are absent but scripts can still be switched off.
    if (const auto connect = Symbol<ConnectFn>("g_signal_connect_data")) {
        connect(webView, "key-press-event", reinterpret_cast<void (*)()>(&OnKeyPress), nullptr, nullptr, 0);
        connect(webView, "button-press-event", reinterpret_cast<void (*)()>(&OnButtonPress), nullptr, nullptr, 0);
    }
    const auto getSettings = Symbol<GetSettingsFn>("webkit_web_view_get_settings");
    const auto enableScripts = Symbol<SetBoolFn>("webkit_settings_set_enable_javascript");
    if (!getSettings || !enableScripts)
        return 0;
    void* settings = getSettings(webView);
    if (!settings)
        return 0;
    // From here on 1 is returned whether or not the three optional switches below were found; only
    // the script switch decides the result.
    enableScripts(settings, 0);
    if (const auto popups = Symbol<SetBoolFn>("webkit_settings_set_javascript_can_open_windows_automatically"))
        popups(settings, 0);
    if (const auto plugins = Symbol<SetBoolFn>("webkit_settings_set_enable_plugins"))
        plugins(settings, 0);
    if (const auto fileAccess = Symbol<SetBoolFn>("webkit_settings_set_allow_file_access_from_file_urls"))
        fileAccess(settings, 0);
    return 1;
}

}  // namespace vt
