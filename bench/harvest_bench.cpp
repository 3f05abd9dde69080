// The page analysis on a page at the size limit, beside grep over the same text, a browser
// session log at the reader's limit, and the card library's category files with 100,000 cards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "collections/cardlibrary.h"
#include "core/codepage.h"
#include "harvest/chromiumsession.h"
#include "harvest/pageanalysis.h"
#include "platform/prompter.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// 16u << 20 is 16,777,216 bytes; RawPage cuts or fills every page to exactly this size.
constexpr size_t kPageSize = 16u << 20;
constexpr const char* kPageURL = "http://cards.example/new-year/index.htm";

// A card site's page of thumbnails: image, script and link sources, Chinese text in the code
// page, and no Flash; with flashAtEnd, a movie parameter closes it. Exactly kPageSize bytes.
const std::string& RawPage(bool flashAtEnd) {
    // Indexed by flashAtEnd, which converts to 0 or 1; each variant is built once per process and
    // then shared by every benchmark, so all of them read the same bytes.
    static std::string pages[2];
    std::string& page = pages[flashAtEnd];
    if (!page.empty()) return page;
    // The greeting is held in code page bytes, not UTF-8, so the page looks like one received from
    // a site of that code page.
    const std::string text = codepage::FromUtf8("祝你新年快乐，万事如意，身体健康！");
    const std::string flash =
        "<object><param name=\"movie\" value=\"flash/new-year/card.swf\">"
        "<embed src=\"flash/new-year/card.swf\" width=\"400\"></object></body></html>";
    page.reserve(kPageSize);
    page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n";
    // Whole card blocks are appended until the size reaches kPageSize, so the last block usually
    // runs past it; the resize below cuts it back, possibly inside a tag or a multi-byte
    // character.
    for (size_t i = 0; page.size() < kPageSize; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"card\"><a href=\"/cards/" + n + ".htm\"><img src=\"/img/thumb" + n +
                ".gif\" width=\"120\" height=\"90\" alt=\"" + text + "\"></a>\r\n<p>" + text +
                text +
                "</p><script src=\"/js/menu.js\" type=\"text/javascript\"></script>"
                "<span style='color: red'>" +
                text + "</span></div>\r\n";
    }
    // Without Flash the page is cut to kPageSize; with it, the page is cut to kPageSize minus the
    // movie markup, which is then appended, so the total is still exactly kPageSize and the movie
    // parameter is the last thing in it.
    page.resize(kPageSize - (flashAtEnd ? flash.size() : 0));
    if (flashAtEnd) page += flash;
    return page;
}

// The normalised page, also written to a file for grep.
const std::string& NormalisedPage(bool flashAtEnd, fs::path* file = nullptr) {
    static std::string pages[2];
    static fs::path files[2];
    // The first call for a variant normalises the raw page and writes its file; later calls return
    // the stored text and path.
    if (pages[flashAtEnd].empty()) {
        pages[flashAtEnd] = NormalisePage(RawPage(flashAtEnd));
        files[flashAtEnd] = fs::temp_directory_path() /
                            (flashAtEnd ? "velmora-bench-flash.txt" : "velmora-bench-noflash.txt");
        // The temporary stream is flushed and closed at the end of this statement, so grep finds
        // the whole text before any pipe opens.
        std::ofstream(files[flashAtEnd], std::ios::binary) << pages[flashAtEnd];
    }
    if (file) *file = files[flashAtEnd];
    return pages[flashAtEnd];
}

void BM_NormalisePage(benchmark::State& state) {
    // Range 0 or 1 picks the variant; the page is built before the timed loop, so only
    // NormalisePage is measured.
    const std::string& raw = RawPage(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(NormalisePage(raw));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_NormalisePage)->ArgName("flashAtEnd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnalysePage(benchmark::State& state) {
    const bool flashAtEnd = state.range(0) != 0;
    const std::string& page = NormalisedPage(flashAtEnd);
    // One untimed run first: only the Flash variant may end in Found, otherwise the timing would
    // measure a page that misses its purpose.
    const PageAnalysis check = AnalysePage(page, kPageURL);
    if ((check.outcome == PageAnalysis::Outcome::Found) != flashAtEnd) {
        state.SkipWithError("the page does not give what it was made for");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(AnalysePage(page, kPageURL));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_AnalysePage)->ArgName("flashAtEnd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole close of a fetch: normalisation and analysis, as the harvester runs them.
void BM_NormaliseAndAnalysePage(benchmark::State& state) {
    const std::string& raw = RawPage(state.range(0) != 0);
    // The raw page goes in, so the byte rate is counted on the received size, not on the
    // normalised one.
    for (auto _ : state) benchmark::DoNotOptimize(AnalyseReceivedPage(raw, kPageURL));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_NormaliseAndAnalysePage)
    ->ArgName("flashAtEnd")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The costliest source candidate: an embed without a movie parameter at the end of the page,
// whose place in the received text is looked up to see the quotes and spaces around it.
void BM_AnalyseReceivedPageEmbedAtEnd(benchmark::State& state) {
    // The page without Flash, cut by the embed's length and closed with it, so it is exactly
    // kPageSize bytes with the embed last and no movie parameter anywhere.
    static const std::string raw = [] {
        const std::string embed = "<embed src=\"flash/new-year/card.swf\" width=\"400\">";
        std::string page = RawPage(false);
        page.resize(kPageSize - embed.size());
        return page + embed;
    }();
    if (AnalyseReceivedPage(raw, kPageURL).outcome != PageAnalysis::Outcome::Found) {
        state.SkipWithError("the page does not give its card");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(AnalyseReceivedPage(raw, kPageURL));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_AnalyseReceivedPageEmbedAtEnd)->Unit(benchmark::kMillisecond);

// A browser session log at the reader's size limit: 30 windows of 10 tabs, each tab navigated
// again and again, as a long-running browser appends.
void BM_ReadChromiumSession(benchmark::State& state) {
    static const std::string file = [] {
        // The length argument keeps the embedded NUL bytes; without it the string would stop at
        // the first one. The signature is followed by a 32-bit little-endian version.
        std::string bytes("SNSS\x03\0\0\0", 8);
        // Writes the low 32 bits least significant byte first: 300 becomes 2C 01 00 00.
        const auto put32 = [](std::string& out, int64_t value) {
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
        };
        // Each command is a 16-bit little-endian size that counts the id byte and the payload,
        // then the id, then the payload; the payloads here are well under 65,535 bytes.
        const auto command = [&](uint8_t id, const std::string& payload) {
            const size_t size = payload.size() + 1;
            bytes += static_cast<char>(size & 0xFF);
            bytes += static_cast<char>(size >> 8);
            bytes += static_cast<char>(id);
            bytes += payload;
        };
        // 300 id-0 commands, each pairing a window with a tab numbered window * 10 + tab, give the
        // 30 distinct windows the check below expects.
        for (int32_t window = 0; window < 30; ++window) {
            for (int32_t tab = 0; tab < 10; ++tab) {
                std::string payload;
                put32(payload, window);
                put32(payload, window * 10 + tab);
                command(0, payload);
            }
        }
        // Navigations are appended until the file reaches 31u << 20 bytes; step % 300 cycles
        // through all 300 tabs, and the second field rises by one on each full round and wraps at
        // 50.
        for (int64_t step = 0; bytes.size() < (31u << 20); ++step) {
            const std::string url =
                "https://cards.example/new-year/page" + std::to_string(step) + ".htm?from=list";
            std::string fields;
            put32(fields, step % 300);
            put32(fields, (step / 300) % 50);
            put32(fields, static_cast<int64_t>(url.size()));
            fields += url;
            // Pads the URL to a multiple of four bytes: a length of 50 adds 2 zero bytes, a length
            // of 52 adds none.
            fields.append((4 - url.size() % 4) % 4, '\0');
            fields.append(40, '\0');  // title, state, transition and the like
            // The pickle's leading 32-bit field is the size of the fields that follow it.
            std::string pickle;
            put32(pickle, static_cast<int64_t>(fields.size()));
            command(6, pickle + fields);
        }
        return bytes;
    }();
    const auto check = SnssWindowAddresses(file);
    if (!check || check->size() != 30) {
        state.SkipWithError("the session does not give its 30 windows");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SnssWindowAddresses(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadChromiumSession)->Unit(benchmark::kMillisecond);

// grep -c -i paramnamemovie over the same normalised text, as a process (wall time).
void BM_GrepParamNameMovie(benchmark::State& state) {
    fs::path file;
    const std::string& page = NormalisedPage(state.range(0) != 0, &file);
    // The single quotes keep a temporary path with spaces whole for the shell; -c prints only the
    // count of matching lines.
    const std::string command = "grep -c -i paramnamemovie '" + file.string() + "'";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run grep");
            return;
        }
        char buffer[64];
        // Reads grep's output to its end and discards it, so grep never blocks on a full pipe
        // before pclose waits for it.
        while (std::fgets(buffer, sizeof buffer, pipe)) {
        }
        pclose(pipe);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// Real time, because the work runs in a child process that this process's CPU time would not
// include.
BENCHMARK(BM_GrepParamNameMovie)
    ->ArgName("flashAtEnd")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A library whose current category holds n cards.
struct BigCategory {
    // Clears any folder left by an earlier run, so old files cannot add cards to the n written
    // here.
    explicit BigCategory(size_t n)
        : root(fs::temp_directory_path() / "velmora-bench-library"), dir(root) {
        fs::remove_all(root);
        std::string names;
        std::string urls;
        for (size_t i = 0; i < n; ++i) {
            const std::string number = std::to_string(i);
            names += "贺卡" + number + ".swf\r\n";
            urls += "http://cards.example/flash/" + number + "/贺卡.swf\r\n";
        }
        // The category is registered and both files written before Open, so Open finds the whole
        // category; library is declared last because it is built on the members above it.
        categories.Add("新年贺卡");
        // One name per CR LF line, and a final empty line closes the file; the addresses file
        // keeps the same order, so line i of each file belongs to card i.
        dir.WriteText(CardLibrary::NamesFile("新年贺卡"), names + "\r\n");
        dir.WriteText(CardLibrary::AddressesFile("新年贺卡"), urls + "\r\n");
        library.Open();
    }
    // Removes the folder again, so every benchmark that builds a BigCategory starts from an empty
    // folder.
    ~BigCategory() { fs::remove_all(root); }
    fs::path root;
    AppDir dir;
    TextList categories;
    ScriptedPrompter prompter;
    CardLibrary library{dir, categories, prompter};
};

void BM_SaveList5(benchmark::State& state) {
    BigCategory big(static_cast<size_t>(state.range(0)));
    // Timing a category that did not load in full would measure fewer than n cards.
    if (big.library.names().size() != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("the category did not load whole");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(big.library.savelist5());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveList5)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadList5(benchmark::State& state) {
    BigCategory big(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The category is read again on every iteration, so the check after the loop sees the last
        // load.
        big.library.loadlist5();
        benchmark::DoNotOptimize(big.library.names().size());
    }
    if (big.library.names().size() != static_cast<size_t>(state.range(0)))
        state.SkipWithError("the category did not load whole");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadList5)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
