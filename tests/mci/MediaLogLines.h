#pragma once
// What the media log says while a test looks: the reasons the devices give for what they do.

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace mcitest {

/// The media log's lines while it lives (its debug lines on meanwhile).
class MediaLogLines {
public:
    MediaLogLines()
    {
        Lines().clear();
        QLoggingCategory::setFilterRules("loopwall.media.debug=true");
        m_previous = qInstallMessageHandler(Keep);
    }
    ~MediaLogLines()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules("");
    }
    /// How many lines said text.
    int count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(Lines().begin(), Lines().end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    /// Forgets the lines so far.
    void clear() { Lines().clear(); }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Keep(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && std::string(context.category) == "loopwall.media")
            Lines().push_back(message.toStdString());
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace mcitest
