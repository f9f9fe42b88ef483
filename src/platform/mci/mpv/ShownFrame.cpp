/*
 * Asks mpv for a raw screenshot through its node interface, picks the picture's fields out of the
 * returned map and hands the pixels to the output once they prove consistent.
 */
#include "mci/mpv/ShownFrame.h"

#include "mci/mpv/HeldFrame.h"

#include <mpv/client.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace mci {

void HoldShownFrame(mpv_handle* mpv, HeldFrame& output)
{
    // The command is an array of two strings; mpv only reads them, which makes the const_cast
    // harmless.
    mpv_node items[2];
    items[0].format = items[1].format = MPV_FORMAT_STRING;
    items[0].u.string = const_cast<char*>("screenshot-raw");
    items[1].u.string = const_cast<char*>("video");
    mpv_node_list list{2, items, nullptr};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_ARRAY;
    command.u.list = &list;
    mpv_node result{};
    if (mpv_command_node(mpv, &command, &result) < 0)
        return;
    std::int64_t width = 0, height = 0, stride = 0;
    const char* format = nullptr;
    const mpv_byte_array* data = nullptr;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list& map = *result.u.list;
        for (int i = 0; i < map.num; ++i) {
            const mpv_node& value = map.values[i];
            const std::string key = map.keys[i];
            // The format is checked along with the key because it tells which member of the union
            // is valid. Other keys are ignored, and a missing one leaves its zero or null for the
            // check below to refuse.
            if (key == "w" && value.format == MPV_FORMAT_INT64)
                width = value.u.int64;
            else if (key == "h" && value.format == MPV_FORMAT_INT64)
                height = value.u.int64;
            else if (key == "stride" && value.format == MPV_FORMAT_INT64)
                stride = value.u.int64;
            else if (key == "format" && value.format == MPV_FORMAT_STRING)
                format = value.u.string;
            else if (key == "data" && value.format == MPV_FORMAT_BYTE_ARRAY)
                data = value.u.ba;
        }
    }
    // At four bytes a pixel, 1920x1080 needs a stride of at least 7680 and, with that stride,
    // 8294400 bytes of data.
    if (format && std::strcmp(format, "bgr0") == 0 && data && width > 0 && height > 0 && stride >= width * 4
        && data->size >= static_cast<std::size_t>(stride * height))
        output.holdFrame(static_cast<const unsigned char*>(data->data), static_cast<int>(width),
                         static_cast<int>(height), static_cast<int>(stride));
    // Format and pixels point into the result, so it is freed only after holdFrame has returned.
    mpv_free_node_contents(&result);
}

} // namespace mci
