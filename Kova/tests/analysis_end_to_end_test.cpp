// Whole analyses of generated multi-week reports, drawn with cairo: the
// weekly table, the record file and the picture agree with each other, and a
// run is repeatable for a fixed "today".

#include <cairo.h>
#include <gtest/gtest.h>

#include "analysis_run_fixture.h"
#include "platform/file_path.h"

namespace kova {
namespace {

using testing::AnalysisRun;
namespace fs = std::filesystem;

// The reports that the build generates (Kova/tests/CMakeLists.txt), each
// ending in May 2021 ("today" is 2021-05-20 here).
struct Generated {
    int days;
};

void PrintTo(const Generated& g, std::ostream* os) { *os << g.days << " days"; }

const Generated kReports[] = {{14}, {42}, {90}};

void generate(const Generated& g, const fs::path& out) {
    fs::copy_file(fs::path(KOVA_GENERATED_DIR) / ("sleepstudy_" + std::to_string(g.days) + ".xml"), out);
}

// "HH:MM - HH:MM" with a real time of day on each side.
bool is_minutes_interval(const std::string& text) {
    auto time_ok = [&](std::size_t at) {
        auto digit = [&](std::size_t i) { return text[at + i] >= '0' && text[at + i] <= '9'; };
        if (!digit(0) || !digit(1) || text[at + 2] != ':' || !digit(3) || !digit(4)) return false;
        return std::stoi(text.substr(at, 2)) < 24 && std::stoi(text.substr(at + 3, 2)) < 60;
    };
    return text.size() == 13 && text.substr(5, 3) == " - " && time_ok(0) && time_ok(8);
}

std::string report_name(const Generated& g) { return "sleepstudy_" + std::to_string(g.days) + ".xml"; }

class GeneratedReport : public AnalysisRun, public ::testing::WithParamInterface<Generated> {
protected:
    void SetUp() override {
        AnalysisRun::SetUp();
        engine_.picture_backend = nullptr;  // the real drawing
        generate(GetParam(), log_dir_ / report_name(GetParam()));
    }
};

TEST_P(GeneratedReport, TableRecordAndPictureAgree) {
    const Generated& g = GetParam();
    const AnalyzeResult result = run(report_name(g), false, "save");
    ASSERT_FALSE(is_na(result));
    const IntervalTable& table = std::get<IntervalTable>(result);

    // The table: per weekday ["NA"] or one or two intervals in minutes form.
    std::size_t intervals = 0;
    std::string printed = "idle intervals by day:\n";
    for (std::size_t i = 0; i < IntervalTable::size(); ++i) {
        const IntervalList& list = table.at(i);
        ASSERT_FALSE(list.empty());
        if (list == IntervalList{"NA"}) continue;
        ASSERT_LE(list.size(), 2u);
        for (const auto& text : list) {
            EXPECT_TRUE(is_minutes_interval(text)) << text;
            EXPECT_LE(text.substr(0, 5), text.substr(8)) << text;
        }
        intervals += list.size();
        printed += "\t " + std::string(IntervalTable::key(i)) + " " + to_text(list) + "\n";
    }
    EXPECT_GT(intervals, 0u);
    expect_blocks({printed + "\nenhance "});

    // Valid periods: in time order; all of at least 3 hours but the closing entry.
    const auto& valid = engine_.get_valid_idle_intervals();
    ASSERT_GE(valid.size(), 2u);
    for (std::size_t i = 0; i + 1 < valid.size(); ++i) {
        EXPECT_GE(valid[i].get_timedelta_second(), 3 * 3600) << valid[i].text();
        EXPECT_LE(*valid[i].end_datetime(), *valid[i + 1].start_datetime());
    }

    // The record file: header and filler only.
    std::ifstream record(work_dir_ / SCHEDULE_RECORD_FILE_NAME, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, "\x39" + std::string(127, '\xFF'));

    // The picture: one row per week of the report, the result row below, a
    // result bar per interval, and the file at the model's size.
    const std::int64_t rows = engine_.get_row_of_bar();
    EXPECT_GE(rows, g.days / 7);
    EXPECT_LE(rows, g.days / 7 + 2);
    const TimeBarPicture model = engine_.make_time_bar_picture();
    EXPECT_EQ(model.y_ticks.size(), static_cast<std::size_t>(3 * rows + 5));
    const double result_bottom = static_cast<double>(3 * (rows + 1) - 2);
    std::size_t result_bars = 0;
    for (const auto& bar : model.bars) {
        EXPECT_GE(bar[0].y, 1);
        EXPECT_LE(bar[2].y, result_bottom + 2);
        if (bar[0].y == result_bottom) ++result_bars;
    }
    EXPECT_EQ(result_bars, intervals);

    const fs::path picture = log_dir_ / ("sleepstudy_" + std::to_string(g.days) + ".2021-05-20.png");
    ASSERT_TRUE(fs::exists(picture));
    cairo_surface_t* png = cairo_image_surface_create_from_png(platform::path_text(picture).c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const PictureLayout layout = layout_time_bar_picture(model);
    EXPECT_EQ(cairo_image_surface_get_width(png), layout.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), layout.height);
    cairo_surface_destroy(png);
}

TEST_P(GeneratedReport, SameReportSameDayGivesTheSameRun) {
    const std::string name = report_name(GetParam());
    const AnalyzeResult first = run(name, true);
    const std::string first_output = out_.str();
    const auto first_bars = engine_.get_time_bar_list();

    engine_.reset();
    out_.str("");
    const AnalyzeResult second = run(name, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first_output, out_.str());
    EXPECT_EQ(first_bars, engine_.get_time_bar_list());
}

INSTANTIATE_TEST_SUITE_P(Reports, GeneratedReport, ::testing::ValuesIn(kReports),
                         [](const ::testing::TestParamInfo<Generated>& info) {
                             return "days" + std::to_string(info.param.days);
                         });

}  // namespace
}  // namespace kova
