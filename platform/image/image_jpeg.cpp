// JPEG decoding through libjpeg-turbo into X8R8G8B8. libjpeg's fatal errors jump back here
// instead of ending the process; a file that ends early or whose entropy data is corrupt fails
// too, at the first sign of it. Arithmetic-coded files are refused, as the libjpeg of the
// original's time did, and so is a file too short for the size its frame claims.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

namespace {

struct JpegErrorManager {
    jpeg_error_mgr manager;  // first, so that libjpeg's pointer is ours
    std::jmp_buf jump;
    bool damaged;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings are not printed; those that mean lost or invented pixels end the decode there.
void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    int code = errors->manager.msg_code;
    errors->manager.num_warnings++;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC) {
        errors->damaged = true;
        std::longjmp(errors->jump, 1);
    }
}

// More scans than any encoder writes only cost time: each one passes over the whole image.
constexpr int kMaxScans = 500;

void CheckScanCount(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans)
        std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// The fewest bits entropy-coded data needs for the frame: every block of at least one component
// holds a DC code of one bit or more (two with its end-of-block code in a sequential scan).
uint64_t FewestDataBits(const jpeg_decompress_struct& info) {
    uint64_t fewest = UINT64_MAX;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        fewest = std::min<uint64_t>(fewest, uint64_t(c.width_in_blocks) * c.height_in_blocks);
    }
    return fewest * (info.progressive_mode ? 1 : 2);
}

// The part of the decode during which libjpeg may jump back: it touches only memory reached
// through its arguments, so nothing here needs unwinding.
bool DecodeInto(jpeg_decompress_struct* info, JpegErrorManager* errors, jpeg_progress_mgr* progress,
                const uint8_t* data, size_t size, DecodedImage* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    info->progress = progress;  // after the create call, which clears the whole struct but err
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (!ImageSizeAllowed(info->image_width, info->image_height)) return false;
    if (info->arith_code || FewestDataBits(*info) > uint64_t(size) * 8) return false;
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    if (info->output_components != 4) return false;
    UINT pitch = 0;
    BYTE* rows = StartSingleLevel(out, info->output_width, info->output_height, D3DFMT_X8R8G8B8, &pitch);
    if (!rows) return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = rows + size_t(info->output_scanline) * pitch;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(info);
    if (cmyk) {
        // Adobe writes inverted CMYK; others store it plainly.
        const bool inverted = info->saw_Adobe_marker;
        for (size_t row = 0; row < info->output_height; ++row)
            for (size_t x = 0; x < info->output_width; ++x) {
                uint8_t* p = rows + row * pitch + x * 4;
                uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                p[0] = uint8_t(y * k / 255);  // blue
                p[1] = uint8_t(m * k / 255);  // green
                p[2] = uint8_t(c * k / 255);  // red
                p[3] = 0xFF;
            }
    }
    return true;
}

}  // namespace

HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || !out || size < 4) return D3DXERR_INVALIDDATA;
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ErrorExit;
    errors.manager.emit_message = EmitMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = CheckScanCount;
    out->fileFormat = D3DXIFF_JPG;
    bool ok = DecodeInto(&info, &errors, &progress, data, size, out);
    jpeg_destroy_decompress(&info);
    if (!ok || errors.damaged) {
        out->levels.clear();
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}
