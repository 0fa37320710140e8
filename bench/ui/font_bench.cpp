// The font atlas's costs, without a window: the atlas built at start and after the first frame,
// its rebuild when one new character arrives with 100 and with 3,000 distinct CJK characters in
// use and with 100 colour emoji, the texture's size, the look-up tables' memory, and the
// per-frame check of the drawn texts for missing characters.
// Prints figures; never fails.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "app.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/ui_context.h"

namespace {

std::string utf8(char32_t c) {
    char bytes[5] = {};
    ImTextCharToUtf8(bytes, static_cast<unsigned int>(c));
    return bytes;
}

// `count` distinct CJK ideographs from `first` on.
std::string ideographs(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += utf8(static_cast<char32_t>(0x4E00 + first + i));
    return text;
}

struct Context {
    ImGuiContext* context = ImGui::CreateContext();
    App app;

    Context() {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000.0f, 680.0f);
    }
    ~Context() { ui::destroy_context(context); }

    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ui::update_frame(app, context, FrameInput{});
        ImGui::Render();
    }
};

void report_texture(benchmark::State& state) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int glyphs = 0;
    for (const ImFont* font : atlas.Fonts)
        glyphs += font->Glyphs.Size;
    state.counters["tex_w"] = atlas.TexWidth;
    state.counters["tex_h"] = atlas.TexHeight;
    state.counters["glyphs"] = glyphs;
    // ImGui's per-face tables, sized by the face's highest character: a look-up entry and an
    // advance for each character up to it.
    double table_bytes = 0;
    for (const ImFont* font : atlas.Fonts)
        table_bytes += font->IndexLookup.Size * sizeof(ImWchar) + font->IndexAdvanceX.Size * sizeof(float);
    state.counters["tables_kb"] = table_bytes / 1024.0;
}

// A text with a character the atlas lacks arrives: the atlas is rebuilt whole, and the backend's
// RGBA copy is made for the upload.
void rebuild_for(const std::string& text) {
    ui::need_glyphs(text, ui::ui_font(ui::body_text_size));
    ui::rebuild_font_atlas();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
}

// The atlas of an empty window as the shell builds it: installed, then rebuilt with the texts of
// the first frame; and the RGBA copy that the OpenGL backend uploads.
void BM_StartAtlas(benchmark::State& state) {
    for (auto _ : state) {
        Context ui;
        ui::install_fonts(1.0f);
        ui::install_style(1.0f);
        ui.frame();
        ui::rebuild_font_atlas();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
        state.PauseTiming();
        report_texture(state);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartAtlas)->Unit(benchmark::kMillisecond)->Iterations(20);

// One new character arrives while `range(0)` distinct CJK characters are in the list: the atlas
// is rebuilt whole, and the backend's RGBA copy is made for the upload.
void BM_RebuildForOneNewCharacter(benchmark::State& state) {
    Context ui;
    ui::install_fonts(1.0f);
    ui::install_style(1.0f);
    const int in_use = static_cast<int>(state.range(0));
    ui::need_glyphs(ideographs(0, in_use), ui::ui_font(ui::body_text_size));
    ui::rebuild_font_atlas();
    int next = in_use;
    for (auto _ : state)
        rebuild_for(utf8(static_cast<char32_t>(0x4E00 + next++)));
    report_texture(state);
}
// A handful of iterations: each one brings one more character into the atlas.
BENCHMARK(BM_RebuildForOneNewCharacter)->Arg(100)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(10);

// One new emoji arrives while 100 other emoji are in the list: each colour glyph is drawn by
// FreeType once at its size and kept, so the rebuild draws only the new one.
void BM_RebuildForOneNewEmoji(benchmark::State& state) {
    Context ui;
    ui::install_fonts(1.0f);
    ui::install_style(1.0f);
    std::string emoji;
    for (char32_t c = 0x1F400; c < 0x1F400 + 100; ++c)
        emoji += utf8(c);
    ui::need_glyphs(emoji, ui::ui_font(ui::body_text_size));
    ui::rebuild_font_atlas();
    char32_t next = 0x1F600;
    for (auto _ : state)
        rebuild_for(utf8(next++));
    report_texture(state);
}
BENCHMARK(BM_RebuildForOneNewEmoji)->Unit(benchmark::kMillisecond)->Iterations(10);

// The check of one frame's texts for missing characters: the rows in view of a list with Russian
// and Latin titles and the window's own texts, all already in the atlas (the common path).
void BM_CheckOneFramesTexts(benchmark::State& state) {
    Context ui;
    ui::install_fonts(1.0f);
    std::vector<std::string> rows;
    std::size_t title_bytes = 0;
    for (int i = 0; i < 25; ++i) {
        rows.push_back((i % 3 == 0 ? "Позвонить Анне в пятницу, задача " : "Buy bread and milk, task ") +
                       std::to_string(i));
        title_bytes += rows.back().size();
    }
    const auto check = [&] {
        ImFont* body = ui::ui_font(ui::body_text_size);
        for (const std::string& row : rows) {
            ui::need_glyphs(row, body);
            ui::need_glyphs(" 12", ui::mono_font());
        }
        ui::need_glyphs("Каркас настольного приложения на C++", ui::ui_font(13.0f));
        ui::need_glyphs("Данные: /home/user/Тамбрик/app_data.json", ui::ui_font(11.5f));
        for (const char* text :
             {"Сохранить", "Папка", "Тема: тёмная", "О программе", "Добавить", "Очистить всё"})
            ui::need_glyphs(text, body);
    };
    check();
    ui::rebuild_font_atlas();
    for (auto _ : state)
        check();
    if (ui::font_atlas_stale())
        state.SkipWithError("the texts were not all in the atlas");
    state.counters["title_bytes"] = static_cast<double>(title_bytes);
}
BENCHMARK(BM_CheckOneFramesTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const auto folder = std::filesystem::temp_directory_path() / "tambrik-font-bench";
    std::filesystem::create_directories(folder);
    store::override_data_dir_for_tests(folder);  // nothing is saved, but no path may point into the build
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store::override_data_dir_for_tests(std::nullopt);
    std::filesystem::remove_all(folder);
    return 0;
}
