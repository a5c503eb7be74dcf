// Message texts of the framework's result codes and of its two kinds of report.
#include "platform/framework/framework_report.h"

// Maps a code to a string literal, so the result is never null, stays valid for the whole run and
// must not be freed. The line breaks inside the texts are part of what is shown, and no text ends
// with one.
const char* FrameworkErrorText(HRESULT code) {
    // Failure codes have their top bit set, so E_OUTOFMEMORY (0x8007000E) is negative in a signed
    // 32-bit HRESULT. The switch value and the labels are both converted to uint32_t so that equal
    // bits compare equal. Two codes sharing a value would not compile, as duplicate labels.
    switch (static_cast<uint32_t>(code)) {
        case uint32_t(D3DAPPERR_NODIRECT3D):
            return "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
                   "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
                   "was compiled with header files that match\nthe installed DirectX DLLs.";
        case uint32_t(D3DAPPERR_NOCOMPATIBLEDEVICES): return "Could not find any compatible Direct3D\ndevices.";
        case uint32_t(D3DAPPERR_NOWINDOWABLEDEVICES):
            return "This sample cannot run in a desktop\nwindow with the current display settings.\n"
                   "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
        case uint32_t(D3DAPPERR_NOHARDWAREDEVICE): return "No hardware-accelerated Direct3D devices\nwere found.";
        case uint32_t(D3DAPPERR_HALNOTCOMPATIBLE):
            return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
                   "accelerator.";
        case uint32_t(D3DAPPERR_NOWINDOWEDHAL):
            return "Your Direct3D hardware accelerator cannot\nrender into a window.\n"
                   "Press F2 while the app is running to see a\nlist of available devices and modes.";
        case uint32_t(D3DAPPERR_NODESKTOPHAL):
            return "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
                   "desktop display settings.\nPress F2 while the app is running to see a\n"
                   "list of available devices and modes.";
        case uint32_t(D3DAPPERR_NOHALTHISMODE):
            return "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
                   "accelerator with the current desktop display\nsettings.\n"
                   "Press F2 while the app is running to see a\nlist of available devices and modes.";
        case uint32_t(D3DAPPERR_NONZEROREFCOUNT):
            return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
        case uint32_t(D3DAPPERR_MEDIANOTFOUND): return "Could not load required media.";
        case uint32_t(D3DAPPERR_RESIZEFAILED): return "Could not reset the Direct3D device.";
        case uint32_t(E_OUTOFMEMORY): return "Not enough memory.";
        case uint32_t(D3DERR_OUTOFVIDEOMEMORY): return "Not enough video memory.";
        // Takes every value without a label above, success codes included, which is why
        // FrameworkReportText can build its string without a null check.
        default: return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

std::string FrameworkReportText(HRESULT code, ReportKind kind) {
    std::string text = FrameworkErrorText(code);
    // The leading blank line sets the closing part apart from the code's text:
    // D3DAPPERR_MEDIANOTFOUND with Exit gives "Could not load required media.", an empty line,
    // then the exit sentence. Any kind other than Exit gets the switching text, so a new
    // ReportKind would need its own branch here.
    if (kind == ReportKind::Exit)
        text += "\n\nThis sample will now exit.";
    else
        text +=
            "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\n"
            "Direct3D feature set, but runs very slowly.";
    return text;
}
