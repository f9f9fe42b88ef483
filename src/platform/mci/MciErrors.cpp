// The texts of the errors that the command layer and the devices raise.

#include "mci.h"

#include <cstring>

namespace mci {

namespace {

struct ErrorText {
    MCIERROR code;
    const char* text;
};

// Searched in order by mciGetErrorStringA(); a code without an entry has no text.
constexpr ErrorText kTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "デバイス ID が正しくありません。開いているデバイスの ID を指定してください。"},
    {MCIERR_UNRECOGNIZED_KEYWORD, "コマンドに認識できないフラグが含まれています。"},
    {MCIERR_UNRECOGNIZED_COMMAND, "認識できないコマンドです。"},
    {MCIERR_HARDWARE, "メディア デバイスでエラーが発生しました。"},
    {MCIERR_OUT_OF_MEMORY, "メモリが不足しているため、この操作を実行できません。"},
    {MCIERR_MISSING_PARAMETER, "コマンドに必要なパラメーターが指定されていません。"},
    {MCIERR_UNSUPPORTED_FUNCTION, "このデバイスはこの操作に対応していません。"},
    {MCIERR_FILE_NOT_FOUND, "指定されたファイルが見つかりません。パスとファイル名を確認してください。"},
    {MCIERR_DEVICE_NOT_READY, "メディア デバイスの準備ができていません。"},
    {MCIERR_INTERNAL, "メディア デバイスで内部エラーが発生しました。"},
    {MCIERR_INVALID_FILE, "このファイルの形式は再生できません。"},
    {MCIERR_NULL_PARAMETER_BLOCK, "コマンドにパラメーター ブロックが渡されていません。"},
    {MCIERR_FILENAME_REQUIRED, "ファイル名が指定されていません。"},
    {MCIERR_NO_WINDOW, "表示先のウィンドウがありません。"},
    {MCIERR_FILE_READ, "ファイルを読み込めません。アクセス許可を確認してください。"},
};

} // namespace

// Returns false for a code the table lacks, with buffer set to an empty string; a null buffer or a
// zero length is refused before anything is written.
bool mciGetErrorStringA(MCIERROR error, char* buffer, UINT length)
{
    if (!buffer || length == 0)
        return false;
    buffer[0] = '\0';
    for (const auto& [code, text] : kTexts) {
        if (code != error)
            continue;
        // Truncation keeps whole UTF-8 characters.
        std::size_t n = std::strlen(text);
        if (n >= length) {
            n = length - 1;
            // If the first byte left out continues a character, the cut moves back to that
            // character's start. With three-byte characters and length 6, n goes from 5 to 3, so
            // one character and the terminator are written.
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
        }
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return true;
    }
    return false;
}

} // namespace mci
