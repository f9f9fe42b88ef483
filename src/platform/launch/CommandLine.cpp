/*
 * Sorts the program's arguments into Qt's own options, names and the program's options, and makes
 * of them one value that says what to do. The split comes first, because Qt's options would be
 * unknown to the parser that then checks the rest. Contradictions between options are looked for
 * last, once the parser has accepted each of them. A mistake is not thrown but returned, as a
 * value whose action is Mistake and which carries a message in the user's language. The help and
 * version texts are here as well.
 */
#include "CommandLine.h"

#include "Texts.h"

#include <QCommandLineParser>

#include <algorithm>
#include <iterator>

namespace launch {

namespace {

// Qt's own options (QGuiApplication, QApplication, its X11 and Wayland platforms), which the
// toolkit takes out of argv itself; some take the next argument as their value.
struct QtOption {
    // Without dashes, as OptionName returns it.
    const char* name;
    bool takesValue;
};

// An option that takes a value but is missing here would go to the parser as unknown, and its
// value would be taken for a file name. The entry "style" matches only the form with a separate
// value; -style=NAME is found through the prefixes below.
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true},
    {"display", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"name", true},
    {"visual", true}, {"style", true}, {"stylesheet", true},
    {"reverse", false}, {"widgetcount", false}, {"nograb", false}, {"dograb", false}, {"testability", false},
};

// Qt's options that carry their value after '=' in the same argument.
constexpr const char* kQtValuePrefixes[] = {"qmljsdebugger=", "style=", "stylesheet="};

// The option's name: the argument without its one or two leading dashes.
std::string OptionName(const std::string& argument)
{
    // The argument must begin with a dash, which SetApart sees to before it calls this or puts
    // anything into options. Both --window and -window give "window".
    return argument.substr(argument.compare(0, 2, "--") == 0 ? 2 : 1);
}

const QtOption* FindQtOption(const std::string& name)
{
    const auto found = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
        [&](const QtOption& option) { return name == option.name; });
    // The result points into the constant table, so it stays valid and nobody has to free it.
    return found == std::end(kQtOptions) ? nullptr : found;
}

bool HasQtValuePrefix(const std::string& name)
{
    return std::any_of(std::begin(kQtValuePrefixes), std::end(kQtValuePrefixes),
        [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

CommandLine Mistaken(std::string what)
{
    // Starts from a fresh value, so names and Qt arguments gathered before the mistake are not
    // handed on.
    CommandLine line;
    line.action = CommandLine::Action::Mistake;
    line.mistake = std::move(what);
    return line;
}

// What the parser found wrong in options, named as the user wrote it.
std::string ParserMistake(const QCommandLineParser& parser, const std::vector<std::string>& options)
{
    // Unknown names are reported ahead of unwanted values, and only the first of them. The parser
    // knows them without dashes or value, so each option is cut down to that form for the
    // comparison: --foo=1 becomes "foo", while the message still quotes --foo=1.
    const QStringList unknown = parser.unknownOptionNames();
    for (const std::string& option : options) {
        const std::string name = OptionName(option);
        const std::string bare = name.substr(0, name.find('='));
        if (!unknown.isEmpty() && QString::fromStdString(bare) == unknown.first())
            return InUserLanguage("unknown option " + Quoted(option) + " (loopwall --help lists the options)",
                "不明なオプション " + Quoted(option) + " です (オプションの一覧は loopwall --help で表示されます)");
        // With no unknown name, an '=' is what the parser objects to, as none of the options
        // registered in Read takes a value.
        if (unknown.isEmpty() && name.find('=') != std::string::npos)
            return InUserLanguage("the option " + Quoted("--" + bare) + " takes no value: " + Quoted(option),
                "オプション " + Quoted("--" + bare) + " は値を取りません: " + Quoted(option));
    }
    return parser.errorText().toStdString();
}


// Sets Qt's options and the names apart in line, as the toolkit itself takes them out of argv, and
// returns the rest (the program's options); false when a Qt option lacks its value.
bool SetApart(const std::vector<std::string>& arguments, CommandLine& line, std::vector<std::string>& options)
{
    // Set by the first "--", which is itself dropped; a second one is then a name like any other.
    bool endOfOptions = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (endOfOptions || argument.size() < 2 || argument[0] != '-') {
            // A lone "-" and an empty argument are names too, being shorter than two characters.
            line.names.push_back(argument);
        } else if (const QtOption* qt = FindQtOption(OptionName(argument))) {
            line.qtArguments.push_back(argument);
            if (!qt->takesValue)
                continue;
            // Checked before the value is read, as the option may be the last argument. The whole
            // line is replaced by the mistake, which Read then returns as it is.
            if (i + 1 == arguments.size()) {
                line = Mistaken(InUserLanguage("the option " + Quoted(argument) + " needs a value",
                    "オプション " + Quoted(argument) + " には値が必要です"));
                return false;
            }
            // The value is taken whatever it looks like, even with a leading dash: after -title,
            // --window is the title and not an option. Stepping i here keeps the loop from reading
            // it a second time.
            line.qtArguments.push_back(arguments[++i]);
        } else if (HasQtValuePrefix(OptionName(argument))) {
            line.qtArguments.push_back(argument);
        } else {
            options.push_back(argument);
        }
    }
    return true;
}

} // namespace

CommandLine CommandLine::Read(const std::vector<std::string>& arguments)
{
    CommandLine line;
    std::vector<std::string> options;
    // On failure line already holds the mistake.
    if (!SetApart(arguments, line, options))
        return line;

    QCommandLineParser parser;
    // Qt's convention for its own programs: -help is --help, as -platform is.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // None of these is given a value name, so the parser refuses --window=1; ParserMistake relies
    // on this.
    const QCommandLineOption help(QStringList{"h", "help"}), version(QStringList{"v", "version"}),
        minimized("minimized"), maximized("maximized"), window("window"), primaryOnly("primary-only"),
        autostart("autostart"), noAutostart("no-autostart");
    parser.addOptions({help, version, minimized, maximized, window, primaryOnly, autostart, noAutostart});
    // The parser skips the first element as the program's name; without it the first real option
    // would be lost. Only options are converted to QString, while the names keep their bytes as
    // they were given.
    QStringList parsed{"loopwall"};
    for (const std::string& option : options)
        parsed << QString::fromStdString(option);
    // parse() reports an error by returning false, where process() would print it and end the
    // program. It runs before help is looked at, so --help --foo is a mistake and shows no help.
    if (!parser.parse(parsed))
        return Mistaken(ParserMistake(parser, options));

    // The order decides which option wins. Help and version come first, so --help --minimized
    // --maximized shows the help instead of a complaint. The contradictions come before the
    // autostart actions, so these are reached only with options that agree. When no branch
    // applies, the action keeps its default.
    if (parser.isSet(help))
        line.action = Action::Help;
    else if (parser.isSet(version))
        line.action = Action::Version;
    else if (parser.isSet(minimized) && parser.isSet(maximized))
        return Mistaken(InUserLanguage("--minimized and --maximized cannot both be given",
            "--minimized と --maximized は同時に指定できません"));
    else if (parser.isSet(autostart) && parser.isSet(noAutostart))
        return Mistaken(InUserLanguage("--autostart and --no-autostart cannot both be given",
            "--autostart と --no-autostart は同時に指定できません"));
    else if (parser.isSet(noAutostart) && !line.names.empty())
        return Mistaken(InUserLanguage("--no-autostart takes no files: " + Quoted(line.names.front()),
            "--no-autostart にはファイルを指定できません: " + Quoted(line.names.front())));
    else if (parser.isSet(autostart))
        line.action = Action::Autostart;
    else if (parser.isSet(noAutostart))
        line.action = Action::NoAutostart;
    // Both can be set here only under help or version, where minimized wins. These fields are
    // filled in for the autostart actions too, so the options given with --autostart are still
    // known to the caller.
    line.show = parser.isSet(minimized) ? ShowCommand::Minimized
        : parser.isSet(maximized)       ? ShowCommand::Maximized
                                        : ShowCommand::Normal;
    line.window = parser.isSet(window);
    line.primaryOnly = parser.isSet(primaryOnly);
    return line;
}

std::string HelpText()
{
    // Both languages describe the same options, and nothing ties them to those registered in Read:
    // a new option has to be added there and in each text.
    return InUserLanguage(
        "Usage: loopwall [OPTION]… [FILE|FOLDER|PLAYLIST]…\n"
        "Plays media files one after another in an endless loop, in its window or as wallpaper video.\n"
        "\n"
        "The files named join the list in the order given, and the first of them plays:\n"
        "  FILE                 a media file\n"
        "  FOLDER               the media files directly in it (video, audio, GIF), by name\n"
        "  PLAYLIST             the entries of an .m3u or .m3u8 playlist\n"
        "\n"
        "Options:\n"
        "  --minimized          start with the window minimised\n"
        "  --maximized          start with the window maximised\n"
        "  --window             start with \"壁紙ビデオ\" (wallpaper video) unticked\n"
        "  --primary-only       wallpaper video on the primary monitor alone (on X11 every\n"
        "                       monitor shows it otherwise)\n"
        "  --autostart [FILE…]  start at login: write the autostart entry, which starts loopwall\n"
        "                       minimised with these files (and --window, --primary-only,\n"
        "                       --maximized when given), then exit\n"
        "  --no-autostart       remove the autostart entry, then exit\n"
        "  -h, --help           show this help, then exit\n"
        "  -v, --version        show the version, then exit\n"
        "\n"
        "After --, every argument is a file, also one that begins with a dash. Qt's own options,\n"
        "such as -platform NAME and -display HOST:NUMBER, are taken as well.\n",
        "使い方: loopwall [オプション]… [ファイル|フォルダ|プレイリスト]…\n"
        "メディアファイルを順番に、終わりなく繰り返し再生します (ウィンドウの中または壁紙ビデオとして)。\n"
        "\n"
        "指定したものは、その順にリストに加わり、最初のものから再生されます:\n"
        "  ファイル             メディアファイル\n"
        "  フォルダ             その中にあるメディアファイル (ビデオ、オーディオ、GIF) を名前の順に\n"
        "  プレイリスト         .m3u または .m3u8 のプレイリストの項目\n"
        "\n"
        "オプション:\n"
        "  --minimized          ウィンドウを最小化して起動します\n"
        "  --maximized          ウィンドウを最大化して起動します\n"
        "  --window             「壁紙ビデオ」のチェックを外して起動します\n"
        "  --primary-only       壁紙ビデオをプライマリモニタだけに表示します (X11 では指定\n"
        "                       しなければすべてのモニタに表示します)\n"
        "  --autostart [ファイル…]\n"
        "                       ログイン時に起動するよう、自動起動エントリを書き込んで終了します。\n"
        "                       loopwall はこれらのファイルを持って最小化で起動します (--window、\n"
        "                       --primary-only、--maximized を指定すると、それも加わります)\n"
        "  --no-autostart       自動起動エントリを削除して終了します\n"
        "  -h, --help           このヘルプを表示して終了します\n"
        "  -v, --version        バージョンを表示して終了します\n"
        "\n"
        "-- の後の引数はすべてファイルです (ダッシュで始まるものも)。-platform 名前 や\n"
        "-display ホスト:番号 など、Qt 自身のオプションも使えます。\n");
}

std::string VersionText()
{
    // The version is joined to the text around it at compile time, so the macro must be a string
    // literal.
    return "loopwall " LOOPWALL_VERSION "\n";
}

} // namespace launch
