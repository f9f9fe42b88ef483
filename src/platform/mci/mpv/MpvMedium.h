#pragma once
// What the device answers of the file loaded in its handle: its length and its picture's size.

#include "mci/mci.h"

#include <cstdint>

struct mpv_handle;

namespace mci {

class MpvHandle;

/// The length of a loaded file and the size its picture shows at: the demuxer's figures once the
/// file has loaded, the decoder's from its first frame on.
class MpvMedium {
public:
    /// Reads the demuxer's figures of the file just loaded into mpv; the pixels its picture track
    /// stores (0: none).
    std::int64_t readLoaded(mpv_handle* mpv);
    /// Reads the size the decoder's first frame shows at; false when there is none to read.
    bool readShown(const MpvHandle& mpv);

    /// The length, ms.
    DWORD length() const { return m_length; }
    /// True when the file has a picture (not only sound or cover art).
    bool hasVideo() const { return m_width > 0 && m_height > 0; }
    /// The picture at its natural size at the origin.
    RECT natural() const { return {0, 0, m_width, m_height}; }

private:
    DWORD m_length = 0;
    LONG m_width = 0;
    LONG m_height = 0;
};

} // namespace mci
