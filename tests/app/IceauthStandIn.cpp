// Stands in for iceauth, which Debian does not package apart from its X server's build: xsm runs
// "iceauth source FILE" to hand the authorization of its clients to them, and without it no client can register.
// Does that one command: adds the entries of FILE's "add" lines to the ICE authority file; other lines are ignored.
#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string unquoted(const std::string& word)
{
    return word.size() >= 2 && word.front() == '"' && word.back() == '"' ? word.substr(1, word.size() - 2) : word;
}

// One "add PROTOCOL PROTOCOL-DATA NETWORK-ID AUTH-NAME HEX-DATA" line, as xsm writes it.
struct Entry {
    std::string protocol;
    std::string network;
    std::string authName;
    std::string data;
};

std::vector<Entry> entriesToAdd(const char* file)
{
    std::vector<Entry> entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command, protocol, protocolData, network, authName, hex;
        words >> command >> protocol >> protocolData >> network >> authName >> hex;
        if (command != "add")
            continue;
        Entry entry{unquoted(protocol), unquoted(network), unquoted(authName), {}};
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            entry.data.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "source")
        return 2;
    std::vector<Entry> added = entriesToAdd(argv[2]);
    const char* authorityFile = IceAuthFileName();
    if (IceLockAuthFile(authorityFile, 10, 2, 600) != IceAuthLockSuccess)
        return 1;

    std::vector<IceAuthFileEntry*> kept;
    if (FILE* in = std::fopen(authorityFile, "rb")) {
        while (IceAuthFileEntry* entry = IceReadAuthFileEntry(in))
            kept.push_back(entry);
        std::fclose(in);
    }
    FILE* out = std::fopen(authorityFile, "wb");
    if (out == nullptr) {
        IceUnlockAuthFile(authorityFile);
        return 1;
    }
    for (IceAuthFileEntry* entry : kept) {
        IceWriteAuthFileEntry(out, entry);
        IceFreeAuthFileEntry(entry);
    }
    for (Entry& entry : added) {
        IceAuthFileEntry written{entry.protocol.data(), 0, nullptr, entry.network.data(), entry.authName.data(),
                                 static_cast<unsigned short>(entry.data.size()), entry.data.data()};
        IceWriteAuthFileEntry(out, &written);
    }
    std::fclose(out);
    IceUnlockAuthFile(authorityFile);
    return 0;
}
