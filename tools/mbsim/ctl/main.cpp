// mbsimctl: sends one request to a running simulator's control socket and
// prints its answer.
//
//     mbsimctl [--control SOCKET] [--timeout SECONDS] COMMAND [NAME=VALUE | NAME:=JSON]...
//     mbsimctl [--control SOCKET] '{"cmd": "COMMAND", ...}'
//
// NAME=VALUE gives a number for a decimal number, true or false for those
// words, and a text for anything else; NAME:=JSON gives the JSON as it is
// (lists, objects, or a number written as a text: hex:='"12"').
// Exit code 0 when the answer says "ok", 1 when it reports an error, 2 when
// the request could not be made.

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <json/json.h>

#include "tarvel/system/RootDir.h"

namespace {

// Turns the command-line words into one JSON object, sends it as a single line and turns the
// answer line into the exit code. main takes out the options first, then either parses a lone word
// that starts with '{' or builds the object pair by pair, with guess and parseJson giving each
// value its type. exchange opens and closes its own socket for the one request and prints its own
// failures, so main only has to return kUsage, which stands for bad arguments and a failed
// exchange alike.
constexpr int kUsage = 2;

void usage(std::ostream& out)
{
    out << "usage: mbsimctl [--control SOCKET] [--timeout SECONDS] COMMAND [NAME=VALUE | NAME:=JSON]...\n"
           "       mbsimctl [--control SOCKET] '{\"cmd\": \"COMMAND\", ...}'\n"
           "The socket defaults to $KxRootDir/run/mbsim.ctl; \"mbsimctl help\" lists the commands.\n";
}

// The whole text must be one strict JSON value, otherwise the result is empty and the parser's
// message is dropped; callers word their own error.
std::optional<Json::Value> parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    // Must come before strictRoot is set below, because strict mode turns that setting on.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["failIfExtra"] = true;
    // Values of NAME:=JSON may be a number or a text alone.
    builder["strictRoot"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        return std::nullopt;
    }
    return value;
}

/// NAME=VALUE: a decimal number, true or false; any other value is a text.
Json::Value guess(const std::string& value)
{
    // Follows JSON's number grammar over the whole word: -12.5e3 matches, while 007, +5 and .5 do
    // not and stay texts.
    static const std::regex number("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]+)?");
    if (value == "true" || value == "false" || std::regex_match(value, number)) {
        if (auto parsed = parseJson(value)) {
            return *parsed;
        }
    }
    return Json::Value(value);
}

/// Sends `line` and reads one answer line; nothing on failure (reported).
std::optional<std::string> exchange(const std::string& path, const std::string& line, int timeoutSeconds)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the copy below includes the terminating
    // null.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        std::cerr << "mbsimctl: control socket path '" << path << "' must hold 1 to "
                  << sizeof(address.sun_path) - 1 << " characters\n";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::cerr << "mbsimctl: cannot create a socket: " << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    // The limit applies to each send or receive by itself, not to the exchange as a whole.
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) { // sockaddr API
        // Printed before the close, which could change errno.
        std::cerr << "mbsimctl: cannot reach the simulator at " << path << ": " << std::strerror(errno) << "\n";
        ::close(fd);
        return std::nullopt;
    }
    const std::string request = line + "\n";
    for (std::size_t done = 0; done < request.size();) {
        // send may accept only part: if 60 of 100 bytes go out, the next pass sends the 40 from
        // offset 60. MSG_NOSIGNAL turns a closed peer into an error here instead of a signal that
        // ends the program.
        const ssize_t sent = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            std::cerr << "mbsimctl: sending failed: " << std::strerror(errno) << "\n";
            ::close(fd);
            return std::nullopt;
        }
        done += static_cast<std::size_t>(sent);
    }
    std::string answer;
    char buffer[65536];
    while (answer.find('\n') == std::string::npos) {
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed before a newline came; errno says nothing then, so it is
        // printed only for negative results, which include the timeout.
        if (received <= 0) {
            std::cerr << "mbsimctl: no answer from the simulator"
                      << (received < 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
            ::close(fd);
            return std::nullopt;
        }
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(fd);
    return answer.substr(0, answer.find('\n'));
}

} // namespace

int main(int argc, char** argv)
{
    std::string control;
    int timeoutSeconds = 30;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        }
        if ((arg == "--control" || arg == "--timeout") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--control") {
                control = value;
            } else {
                try {
                    timeoutSeconds = std::stoi(value);
                } catch (const std::exception&) {
                    // Text that is no number, or one too large for int, joins zero and negative
                    // values in the refusal below.
                    timeoutSeconds = 0;
                }
                if (timeoutSeconds <= 0) {
                    std::cerr << "mbsimctl: --timeout needs a number of seconds above 0\n";
                    return kUsage;
                }
            }
            continue;
        }
        words.push_back(arg);
    }
    if (words.empty()) {
        usage(std::cerr);
        return kUsage;
    }
    if (control.empty()) {
        const char* root = std::getenv("KxRootDir");
        if (root == nullptr || *root == '\0') {
            std::cerr << "mbsimctl: --control is needed (or KxRootDir)\n";
            return kUsage;
        }
        control = tarvel::system::rootPath("/run/mbsim.ctl");
    }

    Json::Value request(Json::objectValue);
    if (words.size() == 1 && !words[0].empty() && words[0].front() == '{') {
        auto parsed = parseJson(words[0]);
        if (!parsed || !parsed->isObject()) {
            std::cerr << "mbsimctl: the request is not a JSON object\n";
            return kUsage;
        }
        request = *parsed;
    } else {
        request["cmd"] = words[0];
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            // The first '=' splits the word, so a=b=c sets a to the text b=c.
            const std::size_t equals = word.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::cerr << "mbsimctl: '" << word << "' is not NAME=VALUE or NAME:=JSON\n";
                return kUsage;
            }
            // For list:=[1,2] the '=' is at 5 and the ':' at 4, so the name is the first 4
            // characters. Requiring equals > 1 keeps that name from being empty.
            if (word[equals - 1] == ':' && equals > 1) {
                auto parsed = parseJson(word.substr(equals + 1));
                if (!parsed) {
                    std::cerr << "mbsimctl: the value of '" << word.substr(0, equals - 1) << "' is not JSON\n";
                    return kUsage;
                }
                request[word.substr(0, equals - 1)] = *parsed;
            } else {
                // A repeated name replaces the earlier value, and so does cmd=VALUE for the
                // command word.
                request[word.substr(0, equals)] = guess(word.substr(equals + 1));
            }
        }
    }
    Json::StreamWriterBuilder writer;
    // No indentation keeps the request on one line, as the newline added by exchange marks its
    // end.
    writer["indentation"] = "";
    const auto answer = exchange(control, Json::writeString(writer, request), timeoutSeconds);
    if (!answer) {
        return kUsage;
    }
    std::cout << *answer << std::endl;
    const auto parsed = parseJson(*answer);
    // An answer that is not a JSON object, or has no "ok", gives 1; the object check comes first
    // because looking up a name in another kind of value throws.
    return parsed && parsed->isObject() && (*parsed)["ok"].asBool() ? 0 : 1;
}
