// CPU time of one whole frame (NewFrame, update_frame, Render) with a long list against a short
// one, without a window. Prints figures; never fails. Usage: frame_bench [records] [frames]

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/ui_context.h"

namespace {

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

App make_app(std::size_t count) {
    App app;
    app.session.document.items.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        app.session.document.items.push_back(
            store::Item{i, (i % 3 == 0 ? "задача номер " : "task number ") + std::to_string(i)});
    }
    app.session.document.next_id = count + 1;
    return app;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Window {
    ImGuiContext* context = nullptr;
    App app;

    explicit Window(std::size_t records) : app(make_app(records)) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1000.0f, 680.0f);
        io.MousePos = ImVec2(700.0f, 400.0f);  // over the list, as a user's pointer would be
        ui::install_fonts(1.0f);
        ui::install_style(1.0f);
        ui::apply_theme(true);
    }
    ~Window() { ui::destroy_context(context); }

    void frame() {
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ui::update_frame(app, context, FrameInput{});
        ImGui::Render();
        // As the shell does, without the frame laid out again: the characters met are in the next.
        if (ui::font_atlas_stale())
            ui::rebuild_font_atlas();
    }

    // CPU time of one frame, averaged over `frames` frames.
    double frame_seconds(int frames) {
        const double start = thread_cpu_seconds();
        for (int i = 0; i < frames; ++i)
            frame();
        return (thread_cpu_seconds() - start) / frames;
    }

    void scroll_to(float fraction) {
        for (ImGuiWindow* window : context->Windows) {
            if (std::string(window->Name).find("##records") != std::string::npos) {
                ImGui::SetCurrentContext(context);
                ImGui::SetScrollY(window, window->ScrollMax.y * fraction);
            }
        }
        frame();
        frame();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 500;
    const auto folder = std::filesystem::temp_directory_path() / "tambrik-frame-bench";
    std::filesystem::create_directories(folder);
    store::override_data_dir_for_tests(folder);  // nothing is dirty, but no save may touch the build

    Window small(10);
    Window full(40);  // more than fit in view: as many rows laid out as with the long list
    Window large(records);
    Window middle(records);  // scrolled to the middle of the list
    Window end(records);     // scrolled to its end
    for (Window* window : {&small, &full, &large, &middle, &end}) {
        window->app.last_autosave = 1e12;  // no automatic save during the measurement
        for (int i = 0; i < 20; ++i)
            window->frame();
    }
    middle.scroll_to(0.5);
    end.scroll_to(1.0);

    // The windows take turns, so that a busy moment of the machine weighs on all of them; the
    // median of the rounds is printed.
    constexpr int rounds = 15;
    std::vector<double> small_times, full_times, large_times, middle_times, end_times;
    for (int round = 0; round < rounds; ++round) {
        small_times.push_back(small.frame_seconds(frames));
        full_times.push_back(full.frame_seconds(frames));
        large_times.push_back(large.frame_seconds(frames));
        middle_times.push_back(middle.frame_seconds(frames));
        end_times.push_back(end.frame_seconds(frames));
    }
    const double small_time = median(small_times);
    const double full_time = median(full_times);
    const double large_time = median(large_times);
    const double middle_time = median(middle_times);
    const double end_time = median(end_times);

    // One record deleted as the "×" button does it: the store's erase, then the frame after it.
    ImGui::SetCurrentContext(large.context);
    const double delete_start = thread_cpu_seconds();
    store::delete_record(large.app.session, large.app.session.document.items[records / 2].key);
    const double delete_time = thread_cpu_seconds() - delete_start;
    const double change_start = thread_cpu_seconds();
    large.frame();
    const double change_time = thread_cpu_seconds() - change_start;

    std::printf("frame CPU time, median of %d rounds of %d frames\n", rounds, frames);
    std::printf("  %9zu records, top of list    : %8.1f us\n", std::size_t{10}, small_time * 1e6);
    std::printf("  %9zu records, top of list    : %8.1f us  (%.2fx)\n", std::size_t{40}, full_time * 1e6,
                full_time / small_time);
    std::printf("  %9zu records, top of list    : %8.1f us  (%.2fx)\n", records, large_time * 1e6,
                large_time / small_time);
    std::printf("  %9zu records, middle of list : %8.1f us  (%.2fx)\n", records, middle_time * 1e6,
                middle_time / small_time);
    std::printf("  %9zu records, end of list    : %8.1f us  (%.2fx)\n", records, end_time * 1e6,
                end_time / small_time);
    std::printf("  deleting one of %zu records: %.1f us; the frame after it: %.1f us\n", records,
                delete_time * 1e6, change_time * 1e6);

    store::override_data_dir_for_tests(std::nullopt);
    std::filesystem::remove_all(folder);
    return 0;
}
