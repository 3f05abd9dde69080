// Rendering a card page from a large template and building the mail of a large page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/codepage.h"
#include "mail/cardtemplate.h"
#include "mail/mime.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

constexpr size_t kMiB = 1 << 20;

// About 1 MiB of card HTML (UTF-8), with placeholders and Chinese text on every line.
std::string LargeTemplate() {
    const std::string chunk =
        "<tr><td style=\"background:kqvrbbb; font-size:16px\">亲爱的kqvrxxx：kqvrttt</td></tr>\n"
        "<tr><td align=\"right\">kqvryyy 敬上 guanggao1</td></tr>\n"
        "<tr><td><a href=\"kqvrggg\">打开贺卡</a> <embed src=\"kqvrfff\"></td></tr>\n";
    std::string text;
    while (text.size() < kMiB) text += chunk;
    return text;
}

CardCatalogues Catalogues() {
    CardCatalogues catalogues;
    catalogues.styles = {"big"};
    catalogues.papers = {{"信笺"}, {"#fffef7;background-image:linear-gradient(#fff,#fde)"}};
    catalogues.music = {{"春"}, {"http://music.example.com/spring.mp3"}};
    return catalogues;
}

CardRecord Record() {
    return {
        "2026/03/01", "新年快乐", "li@example.com;",    "小李", "http://cards.example.com/a.swf",
        "0",          "0",        "新年好<br>万事如意", "老张", "0"};
}

void BM_ReadTemplateText(benchmark::State& state) {
    const std::string packed = ScrambleTemplateBytes(codepage::FromUtf8(LargeTemplate()));
    for (auto _ : state) benchmark::DoNotOptimize(ReadTemplateText(packed));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packed.size()));
}
BENCHMARK(BM_ReadTemplateText)->Unit(benchmark::kMillisecond);

void BM_ApplyPlaceholders(benchmark::State& state) {
    const std::string text = LargeTemplate();
    const CardCatalogues catalogues = Catalogues();
    const CardRecord record = Record();
    for (auto _ : state) benchmark::DoNotOptimize(ApplyPlaceholders(text, catalogues, record));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ApplyPlaceholders)->Unit(benchmark::kMillisecond);

// The whole road: the file read, unscrambled, decoded and filled in.
void BM_RenderCardPage(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "velmora-bench-render";
    fs::create_directories(root / "exm");
    const std::string packed = ScrambleTemplateBytes(codepage::FromUtf8(LargeTemplate()));
    std::ofstream(root / "exm/big.exm", std::ios::binary) << packed;
    const AppDir dir(root);
    const CardCatalogues catalogues = Catalogues();
    const CardRecord record = Record();
    for (auto _ : state) benchmark::DoNotOptimize(RenderCardPage(dir, catalogues, record));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packed.size()));
    fs::remove_all(root);
}
BENCHMARK(BM_RenderCardPage)->Unit(benchmark::kMillisecond);

// The anchor of the rendering: sed making the same seven replacements in the same text, in the
// code page, from a file (a process start included, as the rendering includes its file read).
void BM_SedPlaceholders(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / "velmora-bench-template.htm";
    std::ofstream(file, std::ios::binary) << codepage::FromUtf8(LargeTemplate());
    const CardRecord record = Record();
    const std::string command =
        "LC_ALL=C sed -e 's|kqvrxxx|" + codepage::FromUtf8(record.recipientNick) +
        "|g' -e 's|kqvrttt|" + codepage::FromUtf8(record.greeting) + "|g' -e 's|kqvryyy|" +
        codepage::FromUtf8(record.senderNick) + "|g' -e 's|kqvrggg|" + record.flashUrl +
        "|g' -e 's|kqvrbbb|#fffef7|g' -e 's|kqvrfff|http://music.example.com/spring.mp3|g' "
        "-e 's|guanggao1||g' '" +
        file.string() + "'";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run sed");
            return;
        }
        char buffer[65536];
        size_t total = 0;
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) total += got;
        pclose(pipe);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
    fs::remove(file);
}
BENCHMARK(BM_SedPlaceholders)->Unit(benchmark::kMillisecond);

// Arg 0: a page of short lines, sent as it is; arg 1: one long line, sent base64.
void BM_BuildMimeMessage(benchmark::State& state) {
    MimeInput input;
    input.userName = "zhang";
    input.mailDomain = "163.com";
    input.recipient = "li@example.com";
    input.subject = "你的朋友给你发来了贺卡";
    input.page = LargeTemplate();
    if (state.range(0) == 1) std::erase(input.page, '\n');
    UnseededRandomSource random;
    for (auto _ : state) benchmark::DoNotOptimize(BuildMimeMessage(input, random));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.page.size()));
}
BENCHMARK(BM_BuildMimeMessage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
