#pragma once

// The calling convention between the Kestrova program and the application
// library. The program loads data/app.so (app.dll on Windows) by its absolute
// path, resolves KESTROVA_ENTRY_SYMBOL and calls it once, on the UI thread,
// after the toolkit's application object exists.

extern "C" {

#define KESTROVA_HOST_ABI 1
#define KESTROVA_ENTRY_SYMBOL "kestrova_app_entry"

// Names under which the program registers its native services.
#define KESTROVA_NATIVE_FILE_SELECTOR "file_selection"
#define KESTROVA_NATIVE_SHARE "share_sheet"
#define KESTROVA_NATIVE_URL_LAUNCHER "link_launcher"

struct KestrovaHostContext {
    int abi;                        // KESTROVA_HOST_ABI
    int argc;                       // command-line arguments without the program name
    const char* const* argv;        // each one UTF-8
    void* window;                   // the main window (a QWidget with a zero-margin layout)
    int nativePluginCount;          // native services the program registered, in order
    const char* const* nativePlugins;
    void* hostData;
    // Called by the application once its first frame is ready; the program
    // then shows the main window.
    void (*frameReady)(void* hostData);
};

// Returns 0 when the application is running; anything else ends the
// program with exit code 1.
typedef int (*KestrovaEntryFn)(const KestrovaHostContext* context);
}
