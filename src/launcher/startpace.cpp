#include "launcher/startpace.h"

#include <cstdio>
#include <fstream>
#include <sstream>

StartPace paceStart(const std::optional<StartRecord> &last, const std::string &invocation, std::chrono::seconds now)
{
    StartPace pace;
    if (last && !invocation.empty() && last->invocation == invocation) {
        pace.again = true;
        pace.record = *last;
        return pace;
    }
    pace.record.invocation = invocation;
    pace.record.at = now;
    // A clock behind the record (it cannot be, but for a record made up)
    // counts as long after.
    if (!last || now < last->at || now - last->at >= settled)
        return pace;
    pace.record.soonAfterLast = last->soonAfterLast + 1;
    // The gap from one start to the next doubles, counting systemd's delay:
    // 10 s, 20 s, 40 s, 80 s, then two minutes.
    const unsigned doublings = std::min(pace.record.soonAfterLast, 8u);
    const std::chrono::seconds gap = std::min(restartDelay * (1 << doublings), longestGap);
    pace.delay = gap - restartDelay;
    pace.record.at = now + pace.delay;
    return pace;
}

std::string formatStartRecord(const StartRecord &record)
{
    return record.invocation + ' ' + std::to_string(record.at.count()) + ' ' + std::to_string(record.soonAfterLast) + '\n';
}

std::optional<StartRecord> parseStartRecord(const std::string &text)
{
    std::istringstream in(text);
    StartRecord record;
    long long at = -1;
    long long soon = -1;
    std::string rest;
    if (!(in >> record.invocation >> at >> soon) || (in >> rest) || at < 0 || soon < 0 || soon > 1000)
        return std::nullopt;
    record.at = std::chrono::seconds(at);
    record.soonAfterLast = unsigned(soon);
    return record;
}

std::optional<StartRecord> readStartRecord(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parseStartRecord(text.str());
}

bool writeStartRecord(const std::string &path, const StartRecord &record)
{
    const std::string part = path + ".new";
    {
        std::ofstream out(part, std::ios::trunc);
        out << formatStartRecord(record);
        out.close();
        if (!out) {
            std::remove(part.c_str());
            return false;
        }
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

void markStartShown(const std::string &path)
{
    std::optional<StartRecord> record = readStartRecord(path);
    if (!record)
        return;
    // As long ago as can be: the next start comes at once.
    record->at = std::chrono::seconds(0);
    record->soonAfterLast = 0;
    writeStartRecord(path, *record);
}
