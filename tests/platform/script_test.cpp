// script_test.cpp -- reading scripts line by line and playing them in order.
#include "platform/core.h"
#include "platform/keys.h"
#include "platform/script.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

namespace {

// Parses script lines one at a time, then loads whole files, then plays events back. The parser
// fills a ScriptEvent and answers EVENT, BLANK or BAD, with an error text for the last. The player
// keeps its script between calls to host_script_run, so the playback test resets the core first,
// steps time and frames by hand, and ends the script last. A recording sink shows what each step
// delivered.
TEST(ScriptLines, EventsAndTheirArguments) {
    struct Case {
        const char* line;
        ScriptEventType type;
        bool at_frame;
        // A frame number when at_frame is set, otherwise microseconds: "@f10" gives 10 and "@1.5"
        // gives 1500000.
        int64_t time;
    };
    const Case cases[] = {
        {"@f10 mouse 319 199", ScriptEventType::MOUSE, true, 10},
        {"@1.5 down left", ScriptEventType::DOWN, false, 1500000},
        {"@0.000001 up middle", ScriptEventType::UP, false, 1},
        {"@2 click right", ScriptEventType::CLICK, false, 2000000},
        {"  @.25 key ctrl-q  ", ScriptEventType::KEY, false, 250000},
        {"@f1 hold left", ScriptEventType::HOLD, true, 1},
        {"@f1 release shift-f1", ScriptEventType::RELEASE, true, 1},
        {"@3 type dir  x\\n", ScriptEventType::TYPE, false, 3000000},
        {"@f0 shot start.png", ScriptEventType::SHOT, true, 0},
        {"@f2 title", ScriptEventType::TITLE, true, 2},
        {"@10 quit", ScriptEventType::QUIT, false, 10000000},
    };
    for (const auto& c : cases) {
        ScriptEvent e;
        std::string error;
        // Stops the test on a failed parse, because the field checks below need a filled event.
        ASSERT_EQ(host_script_parse_line(c.line, e, error), ScriptLine::EVENT) << c.line << error;
        EXPECT_EQ(e.type, c.type) << c.line;
        EXPECT_EQ(e.at_frame, c.at_frame) << c.line;
        EXPECT_EQ(e.time, c.time) << c.line;
    }
    ScriptEvent e;
    std::string error;
    host_script_parse_line("@0 mouse 7 8", e, error);
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 8);
    host_script_parse_line("@0 click middle", e, error);
    EXPECT_EQ(e.button, 2);
    host_script_parse_line("@0 type a b\\tc\\\\n\\n \r", e, error);
    EXPECT_EQ(e.text, "a b\tc\\n\n ");
    host_script_parse_line("@0 key ctrl-q", e, error);
    // 0x10 is the PC scancode of the Q key; ctrl is kept apart from it in its own flag.
    EXPECT_EQ(e.key.scancode, 0x10);
    EXPECT_TRUE(e.key.ctrl);
    // A # starts a comment only at the head of a line, so here it is an ordinary key.
    host_script_parse_line("@0 key #", e, error);
    EXPECT_EQ(e.key.character, '#');
}

TEST(ScriptLines, CommentsAndBlankLinesAreSkipped) {
    for (const char* line : {"", "   ", "# a comment", "   # @1 quit", "\r"}) {
        ScriptEvent e;
        std::string error;
        EXPECT_EQ(host_script_parse_line(line, e, error), ScriptLine::BLANK) << line;
    }
}

TEST(ScriptLines, BadLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message_part;
    };
    // Several cases sit just past a limit: 320 and 200 follow the last accepted mouse position,
    // 319 199, and seven decimals are one more than a microsecond needs. The accented letter is
    // two bytes in UTF-8, and the message names the first, 0xC3, as 195.
    const Case cases[] = {
        {"quit", "@TIME"},
        {"@ quit", "@TIME"},
        {"@x quit", "bad time"},
        {"@1.2.3 quit", "bad time"},
        {"@1.1234567 quit", "bad time"},
        {"@-1 quit", "bad time"},
        {"@fx quit", "frame"},
        {"@1", "event"},
        {"@1 jump", "unknown event 'jump'"},
        {"@1 mouse 320 0", "mouse"},
        {"@1 mouse 0 200", "mouse"},
        {"@1 mouse 5", "mouse"},
        {"@1 mouse 5 6 7", "mouse"},
        {"@1 down", "button"},
        {"@1 click both", "button"},
        {"@1 key", "wants a key"},
        {"@1 key f13", "unknown key 'f13'"},
        {"@1 type", "text"},
        {"@1 type caf\xc3\xa9", "no key types the character 195"},
        {"@1 shot", "file"},
        {"@1 quit now", "no arguments"},
        {"@1 title main", "title takes no arguments"},
    };
    for (const auto& c : cases) {
        ScriptEvent e;
        std::string error;
        EXPECT_EQ(host_script_parse_line(c.line, e, error), ScriptLine::BAD) << c.line;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.line << ": " << error;
    }
}

TEST(ScriptFiles, ErrorNamesFileAndLine) {
    v3test::TempDir dir;
    v3test::write_text(dir / "s.txt", "# test\n@f1 key a\n\n@f2 kee b\n");
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(host_script_load(dir / "s.txt", events, error));
    EXPECT_EQ(error, dir / "s.txt" + ":4: unknown event 'kee'");
    EXPECT_FALSE(host_script_load(dir / "missing.txt", events, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    v3test::write_text(dir / "t.txt", "@f1 key a\n@f2 key b\n");
    ASSERT_TRUE(host_script_load(dir / "t.txt", events, error));
    // The same vector went through the failed loads, so a size of 2 also shows that the good first
    // event of s.txt was not left in it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].line, 2);
}

// Writes down what reaches it, one word an event.
struct LogSink final : HostEventSink {
    std::vector<std::string> log;
    void key(const HostKeyEvent& e) override {
        log.push_back((e.down ? "down:" : "up:") + host_key_name(e));
    }
    void mouse_moved(int x, int y) override {
        log.push_back("move:" + std::to_string(x) + "," + std::to_string(y));
    }
    void mouse_button(int b, bool down) override {
        log.push_back((down ? "press:" : "lift:") + std::to_string(b));
    }
    void quit() override { log.push_back("quit"); }
    // Neither this call nor a screenshot is logged, so the comparisons below cannot notice one.
    void focus_lost() override {}
    void screenshot() override {}
};

std::vector<ScriptEvent> parse(std::initializer_list<const char*> lines) {
    std::vector<ScriptEvent> events;
    for (const char* line : lines) {
        ScriptEvent e;
        std::string error;
        // A bad line fails the test but does not stop it; its event is still added.
        EXPECT_EQ(host_script_parse_line(line, e, error), ScriptLine::EVENT) << line;
        events.push_back(e);
    }
    return events;
}

TEST(ScriptPlayer, EventsComeInOrderWhenTheirTimeHasCome) {
    host_core_reset();
    // Frame times and second times can be mixed. host_script_run takes the microseconds first and
    // the frames shown second, so "@f2" waits for the last argument and "@0.5" for the one before
    // it.
    host_script_begin(
        parse({"@f2 mouse 1 2", "@0.5 key a", "@0.1 quit", "@1 click left", "@1 type hi"}));
    LogSink sink;
    host_script_run(sink, 0, 1);
    EXPECT_TRUE(sink.log.empty()); // frame 2 not yet shown
    host_script_run(sink, 0, 2);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"move:1,2"}));
    // Cleared after each step, so that the next comparison covers one run only.
    sink.log.clear();
    // 0.5 s: the key, then the quit whose earlier time means "right after".
    host_script_run(sink, 500000, 3);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"down:a", "up:a", "quit"}));
    sink.log.clear();
    host_script_run(sink, 1000000, 4);
    // The typed text does not wait for the click to finish: both letters go down and up while
    // button 0 is still pressed.
    EXPECT_EQ(sink.log, (std::vector<std::string>{"press:0", "down:h", "up:h", "down:i", "up:i"}));
    EXPECT_TRUE(host_script_pending()); // the click's release is still to come
    sink.log.clear();
    // Time moves on by 0.2 s but the frame stays at 4, and the button stays down: the release
    // waits for a frame, not for time.
    host_script_run(sink, 1200000, 4);
    EXPECT_TRUE(sink.log.empty());
    host_script_run(sink, 1200000, 5); // one frame later
    EXPECT_EQ(sink.log, (std::vector<std::string>{"lift:0"}));
    EXPECT_FALSE(host_script_pending());
    host_script_end();
}

} // namespace
