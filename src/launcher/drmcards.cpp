/*
 * Finds the lowest-numbered card with a connected screen and repeats the look until that card is
 * also ready. Each look reads sysfs afresh, taking card numbers from connector folder names;
 * pauses and the readiness test are the caller's callbacks.
 */
#include "launcher/drmcards.h"

#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Connectors are listed beside their cards as cardN-TYPE-M.
std::optional<unsigned long> connectorCard(const std::string &name)
{
    const std::string prefix = "card";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::size_t digits = prefix.size();
    // For card12-HDMI-A-1 the digits start at 4 and the first dash is at 6, so the loop below
    // reads 1, then 1 * 10 + 2 = 12.
    const std::size_t dash = name.find('-', digits);
    // A card number of more than nine digits is no card of this kernel.
    if (dash == std::string::npos || dash == digits || dash - digits > 9 || dash + 1 == name.size())
        return std::nullopt;
    unsigned long card = 0;
    for (std::size_t i = digits; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        card = card * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return card;
}

bool isConnected(const fs::path &connector)
{
    std::ifstream in(connector / "status");
    std::string status;
    return std::getline(in, status) && status == "connected";
}

} // namespace

std::string connectedCard(const fs::path &sysfsDrm)
{
    std::optional<unsigned long> best;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(sysfsDrm, ec)) {
        const auto card = connectorCard(entry.path().filename().string());
        // Numbers are compared, not names, so card2 comes before card10; the status file is read
        // last, just for a card that would win.
        if (card && (!best || *card < *best) && isConnected(entry.path()))
            best = card;
    }
    return best ? "card" + std::to_string(*best) : std::string();
}

std::string waitForConnectedCard(const fs::path &sysfsDrm,
                                 std::optional<std::chrono::milliseconds> timeout,
                                 std::chrono::milliseconds poll,
                                 const std::function<bool(const std::string &card)> &ready,
                                 const std::function<void()> &onWait,
                                 const std::function<bool(std::chrono::milliseconds)> &nap,
                                 std::chrono::milliseconds quiet)
{
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (;;) {
        const std::string card = connectedCard(sysfsDrm);
        // Just the lowest connected card is asked about: while it is not ready, a higher one is
        // not tried.
        if (!card.empty() && ready(card))
            return card;
        // Tested after the look, so even a zero timeout looks once.
        if (timeout && std::chrono::steady_clock::now() - start >= *timeout)
            return {};
        if (!told && std::chrono::steady_clock::now() - start >= quiet) {
            onWait();
            told = true;
        }
        if (!nap(poll))
            return {};
    }
}
