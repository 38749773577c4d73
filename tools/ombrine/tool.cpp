// The helpers every ombrine command shares: option parsing through getopt_long, the usage and
// failure lines, outputs, input checks, printable names and the JSON layout.
#include "tool.h"

#include "base/savefile.h"
#include "platform/os.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// ---- Options ----

int TOOL_Parse(const TToolCommand &command, int argc, char **argv, std::initializer_list<TToolOption> options,
               const std::function<int(int key, const char *value)> &take, std::vector<const char *> &operands)
{
    // getopt_long's tables: ':' first so that a missing value is told apart from an unknown option,
    // '-' so that operands come back in order among the options (getopt returns them as key 1).
    std::string shorts = "-:hVv";
    std::vector<option> longs;
    for (const TToolOption &o : options) {
        // Long-only keys start above any char, so they can not clash with a letter and stay out of
        // the short list. The options of `sound analyse`, 'r' with a value and 'j' without, make
        // it "-:hVvr:j".
        if (o.key < TOOL_LongOnly) {
            shorts += static_cast<char>(o.key);
            if (o.value)
                shorts += ':';
        }
        // With a null flag getopt_long returns the key itself, so `--json` and `-j` reach take()
        // as the same key.
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, o.key});
    }
    longs.push_back({"help", no_argument, nullptr, 'h'});
    longs.push_back({"version", no_argument, nullptr, 'V'});
    longs.push_back({"verbose", no_argument, nullptr, 'v'});
    longs.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // a fresh scan of this vector
    opterr = 0;  // the messages below name the command
    for (;;) {
        const int key = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (key == -1)
            break;
        const char *given = argv[optind - 1];
        if (key == 1) {
            // Points into argv and is not copied, so the operands live as long as argv does. A
            // lone `-` arrives here too, which lets it name an output.
            operands.push_back(optarg);
        } else if (key == 'h') {
            // Returns at once, so the rest of the line is not looked at: `--help --bogus` gives 0,
            // `--bogus --help` gives 2.
            std::fputs(command.help, stdout);
            return 0;
        } else if (key == 'V') {
            std::printf("ombrine %s\n", OMBRINE_VERSION);
            return 0;
        } else if (key == 'v') {
            OS_SetVerbose(true);
        } else if (key == ':') {
            return TOOL_Usage(command, "%s needs a value", given);
        } else if (key == '?') {
            // optopt holds an unknown short letter, which may stand inside a cluster such as
            // `-jx`, so the letter alone is named. It is 0 for an unknown long option, but
            // `--json=3` sets it to 'j'; the test for "--" has that one shown as typed.
            if (optopt && optopt < TOOL_LongOnly && std::strncmp(given, "--", 2) != 0)
                return TOOL_Usage(command, "unknown option '-%c'", optopt);
            return TOOL_Usage(command, "unknown option '%s'", given);
        } else {
            // TOOL_Run is negative, so no exit status can be mistaken for it; a handler can return
            // TOOL_Usage's 2 to end the parse.
            const int status = take(key, optarg);
            if (status != TOOL_Run)
                return status;
        }
    }
    for (int i = optind; i < argc; i++)
        operands.push_back(argv[i]);  // after "--"
    return TOOL_Run;
}

static void TOOL_Line(const TToolCommand &command, const char *format, va_list args)
{
    std::fprintf(stderr, "ombrine %s %s: ", command.group, command.verb);
    // This uses up args; the caller does va_start and va_end and must not read args again in
    // between.
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

int TOOL_Usage(const TToolCommand &command, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TOOL_Line(command, format, args);
    va_end(args);
    std::fprintf(stderr, "usage: ombrine %s %s %s\n", command.group, command.verb, command.synopsis);
    return 2;
}

int TOOL_Fail(const TToolCommand &command, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TOOL_Line(command, format, args);
    va_end(args);
    return 1;
}

// ---- Files ----

static bool TOOL_StdoutFailed = false;  // a failed write to standard output has said so

// Closes standard output, so nothing may print to it afterwards.
int TOOL_FinishStdout(int status, const char *who)
{
    // Cleared so that an old errno from the command is not given as the reason.
    errno = 0;
    // The flush can succeed although an earlier printf failed and lost its data; ferror still
    // remembers that.
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    // Kept before fclose, which may change errno.
    const int error = errno;
    // Some file systems report a failed write only at the close.
    const bool closeFailed = std::fclose(stdout) != 0;
    if (!failed && !closeFailed)
        return status;
    // The flush's reason comes first, then the close's. It can stay 0 when only ferror told of the
    // failure, and the line then ends without a reason.
    const int reason = error ? error : errno;
    if (!TOOL_StdoutFailed && reason != EPIPE)
        std::fprintf(stderr, "ombrine%s%s: can not write standard output%s%s\n", who[0] ? " " : "", who,
                     reason ? ": " : "", reason ? std::strerror(reason) : "");
    // Only a success is changed: 0 becomes 1, a usage error stays 2.
    return status ? status : 1;
}

bool TOOL_IsStdout(const char *name)
{
    return name && !std::strcmp(name, "-");
}

bool TOOL_WriteOutput(const TToolCommand &command, const char *name, const void *data, std::size_t size)
{
    if (!TOOL_IsStdout(name))
        return SAVEFILE_Save(name, data, size);
    // Flushed here so that a full disk shows up while errno still tells why.
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
        // A reader that went away (`| head`) needs no line.
        if (errno != EPIPE)
            TOOL_Fail(command, "can not write standard output: %s", std::strerror(errno));
        // Set after a silent EPIPE as well: TOOL_FinishStdout sees the same failure again and must
        // not add a line.
        TOOL_StdoutFailed = true;
        return false;
    }
    return true;
}

bool TOOL_CheckInput(const TToolCommand &command, const char *path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file can set error too, so its type is tested to let it through. TOOL_Fail returns
    // 1, so comparing with 0 prints the line and yields false in one expression.
    if (error && status.type() != fs::file_type::not_found)
        return TOOL_Fail(command, "can not read %s: %s", path, error.message().c_str()) == 0;
    // fs::status follows links, so a link to a regular file passes.
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular)
        return true;
    return TOOL_Fail(command, "%s is %s, not a regular file", path,
                     status.type() == fs::file_type::directory ? "a folder" : "a device or a pipe") == 0;
}

std::string TOOL_Absolute(const char *path)
{
    std::error_code error;
    const fs::path p = fs::absolute(path, error);
    return error ? std::string(path) : p.string();
}

std::string TOOL_Printable(const char *text)
{
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        // Read as unsigned, or bytes from 0x80 up would be negative and count as below 0x20. The
        // bytes 41 1B E9 become `A\x1B` followed by E9 unchanged.
        if (*p < 0x20 || (*p >= 0x7F && *p <= 0x9F)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// ---- JSON ----

static void TOOL_JsonString(std::string &out, const std::string &text)
{
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x80) {
                // Bytes above 0x7F are Latin-1 letters, whose code points they are.
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                out += u;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

static void TOOL_JsonFloat(std::string &out, double v, TToolFloats floats)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[40];
    if (floats == TToolFloats::Digits9) {
        // -0 keeps its sign in this form; only the shortest form folds it into 0.
        std::snprintf(text, sizeof text, "%.9g", v);
    } else if (v == 0.0) {
        std::strcpy(text, "0");  // also for -0
    } else {
        const float f = static_cast<float>(v);
        // Takes the first precision that reads back as the same float. 0.1f stops at 6 digits with
        // "0.1"; 1/3 fails at 6 and 7 and stops at 8 with "0.33333334". Nine digits are enough for
        // every float32, so the last try needs no fallback.
        for (int precision = 6; precision <= 9; precision++) {
            std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(f));
            if (std::strtof(text, nullptr) == f)
                break;
        }
    }
    out += text;
}

static void TOOL_JsonWrite(std::string &out, const TToolJson &value, TToolFloats floats)
{
    switch (value.type()) {
    case TToolJson::value_t::object: {
        out += '{';
        bool first = true;
        // Goes through the members as stored, so keys that TOOL_JsonAppend repeated are all
        // written.
        for (const auto &[key, member] : value.items()) {
            out += first ? "" : ", ";
            first = false;
            TOOL_JsonString(out, key);
            out += ": ";
            TOOL_JsonWrite(out, member, floats);
        }
        out += '}';
        break;
    }
    case TToolJson::value_t::array: {
        out += '[';
        bool first = true;
        for (const TToolJson &element : value) {
            out += first ? "" : ", ";
            first = false;
            TOOL_JsonWrite(out, element, floats);
        }
        out += ']';
        break;
    }
    case TToolJson::value_t::string:
        TOOL_JsonString(out, value.get_ref<const std::string &>());
        break;
    case TToolJson::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case TToolJson::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    // Apart from the signed case so that values above the int64 range keep their digits.
    case TToolJson::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case TToolJson::value_t::number_float:
        TOOL_JsonFloat(out, value.get<double>(), floats);
        break;
    default:
        out += "null";
    }
}

std::string TOOL_JsonText(const TToolJson &value, TToolFloats floats)
{
    std::string out;
    TOOL_JsonWrite(out, value, floats);
    return out;
}

void TOOL_JsonAppend(TToolJson &object, const std::string &key, TToolJson value)
{
    // A default-constructed value is null and becomes an empty object here; any other non-object
    // loses its content.
    if (!object.is_object())
        object = TToolJson::object();
    // ordered_json keeps its members in a vector; appending to it keeps a repeated key as well.
    auto &members = object.get_ref<TToolJson::object_t &>();
    // The cast picks the vector's own emplace_back, which does not look for the key; `object[key]
    // = value` would overwrite the earlier member.
    static_cast<std::vector<TToolJson::object_t::value_type> &>(members).emplace_back(key, std::move(value));
}
