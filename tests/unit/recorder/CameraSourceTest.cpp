// SPDX-License-Identifier: GPL-3.0-or-later
// Camera sources against video files made here with the ffmpeg program
// (skipped without it) and against addresses that never answer: framing,
// format, timestamps across a file's loop, losses and reconnects, stopping
// while a camera hangs, and the feeds and status of a recorder with sources.
#include "CameraSource.h"
#include "CameraSources.h"
#include "ParameterSets.h"
#include "Recorder.h"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace velk::recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool haveFfmpeg()
{
    return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// A folder of test videos, made once per test program and removed at its end.
const fs::path& mediaFolder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("velk-camera-source-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    static const struct Removal {
        ~Removal()
        {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } removal;
    return folder;
}

// Makes (once) a clip from ffmpeg's test pattern; empty path when ffmpeg failed.
std::string makeVideo(const std::string& name, const std::string& pattern, const std::string& encoding)
{
    const fs::path path = mediaFolder() / name;
    if (!fs::exists(path)) {
        const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i '" + pattern + "' " +
                                    encoding + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return path.string();
}

struct Clip {
    const char* name;
    const char* file;
    const char* pattern;
    const char* encoding;
    media::VideoCodec codec;
    CameraFormat format;
    int pictures;  // in the file
};

const Clip kClips[] = {
    // B-frames: decoding order differs from display order; length-prefixed units in MP4.
    {"h264_mp4_bframes", "h264-bframes.mp4", "testsrc2=size=1278x720:rate=30000/1001:duration=1.5",
     "-c:v libx264 -preset ultrafast -bf 2 -g 15 -pix_fmt yuv420p", media::VideoCodec::H264,
     {media::VideoCodec::H264, 1278, 720, 30}, 45},
    {"h265_mkv", "h265.mkv", "testsrc2=size=642x362:rate=12.5:duration=2",
     "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=10 -pix_fmt yuv420p",
     media::VideoCodec::H265, {media::VideoCodec::H265, 642, 362, 13}, 25},
    // Annex B already (MPEG-TS), with sound beside it that is not passed on.
    {"h265_ts_with_sound", "h265.ts", "testsrc2=size=320x240:rate=25:duration=1.2[out0];sine=duration=1.2[out1]",
     "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=12 -pix_fmt yuv420p -c:a mp2",
     media::VideoCodec::H265, {media::VideoCodec::H265, 320, 240, 25}, 30},
    // An elementary stream: no container, timestamps made up by libavformat.
    {"h264_elementary", "raw.h264", "testsrc2=size=320x180:rate=25:duration=1",
     "-c:v libx264 -preset ultrafast -bf 0 -g 10 -pix_fmt yuv420p -f h264", media::VideoCodec::H264,
     {media::VideoCodec::H264, 320, 180, 25}, 25},
};

// Collects what a source hands on, for the test thread to wait on.
class Collector : public CameraSourceSink {
public:
    void onSourceFrame(const CameraFormat& format, CameraFrame frame) override
    {
        std::lock_guard lock(m_lock);
        m_formats.push_back(format);
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
    }
    void onSourceLost(const std::string& reason) override
    {
        std::lock_guard lock(m_lock);
        m_losses.push_back(reason);
        m_changed.notify_all();
    }
    // Waits (up to a generous limit, for a loaded machine) until the condition holds.
    template <typename Condition>
    bool waitFor(Condition condition)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 60s, [&] { return condition(m_frames, m_losses); });
    }
    std::vector<CameraFrame> frames() const
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }
    std::vector<CameraFormat> formats() const
    {
        std::lock_guard lock(m_lock);
        return m_formats;
    }
    std::vector<std::string> losses() const
    {
        std::lock_guard lock(m_lock);
        return m_losses;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<CameraFrame> m_frames;
    std::vector<CameraFormat> m_formats;
    std::vector<std::string> m_losses;
};

CameraSourceSettings quick(const std::string& address)
{
    CameraSourceSettings s;
    s.address = address;
    s.shownAddress = address;
    s.firstPauseMs = 50;
    s.longestPauseMs = 200;
    return s;
}

std::vector<int> unitTypes(media::VideoCodec codec, const std::vector<std::uint8_t>& data)
{
    std::vector<int> types;
    for (const auto unit : annexBUnits(data))
        types.push_back(nalType(codec, unit));
    return types;
}

bool startsWithStartCode(const std::vector<std::uint8_t>& data)
{
    return data.size() > 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1));
}

class CameraSourceFiles : public ::testing::TestWithParam<Clip> {};

TEST_P(CameraSourceFiles, KeyFramesStartWithParameterSetsAndTimeGoesOnAcrossTheLoop)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg program is not installed; no test videos";
    const Clip& clip = GetParam();
    const std::string file = makeVideo(clip.file, clip.pattern, clip.encoding);
    ASSERT_FALSE(file.empty()) << "ffmpeg could not make " << clip.file;

    Collector collector;
    CameraSource source(quick(file), collector);
    source.start();
    // The whole file, once round and a little more.
    const std::size_t wanted = std::size_t(clip.pictures) + std::size_t(clip.pictures) / 2;
    ASSERT_TRUE(collector.waitFor([&](const auto& frames, const auto&) { return frames.size() >= wanted; }));
    source.stop();

    const auto frames = collector.frames();
    const auto formats = collector.formats();
    EXPECT_TRUE(collector.losses().empty()) << collector.losses().front();
    ASSERT_TRUE(frames[0].key);
    EXPECT_EQ(formats[0], clip.format);
    const std::vector<int> sets = clip.codec == media::VideoCodec::H265 ? std::vector<int>{32, 33, 34}
                                                                        : std::vector<int>{7, 8};
    std::size_t keys = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& data = *frames[i].annexB;
        ASSERT_TRUE(startsWithStartCode(data)) << "picture " << i;
        if (frames[i].key) {
            ++keys;
            auto types = unitTypes(clip.codec, data);
            if (!types.empty() && types[0] == (clip.codec == media::VideoCodec::H265 ? 35 : 9))
                types.erase(types.begin());  // an access unit delimiter stays first
            ASSERT_GE(types.size(), sets.size() + 1);
            EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + std::ptrdiff_t(sets.size())), sets)
                << "key picture " << i;
        }
        if (i > 0) {
            // Wall-clock times follow the file's timestamps: increasing, at
            // about the frame rate, with no jump where the file starts again.
            const std::int64_t gap = frames[i].wallMs - frames[i - 1].wallMs;
            EXPECT_GT(gap, 0) << "picture " << i;
            EXPECT_LE(gap, 2 * (1000 / clip.format.frameRate) + 2) << "picture " << i;
        }
    }
    EXPECT_GE(keys, 2u);
    // The second round starts with a key picture, as the file does.
    EXPECT_TRUE(frames[std::size_t(clip.pictures)].key);
    const auto status = source.status();
    EXPECT_EQ(status.state, CameraSource::State::Live);
    EXPECT_EQ(status.reconnects, 0u);
    EXPECT_GE(status.frames, wanted);
    EXPECT_EQ(status.format, clip.format);
}

INSTANTIATE_TEST_SUITE_P(Clips, CameraSourceFiles, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

TEST(CameraSource, RefusesOtherCodecsAndUnreadableFilesAndTriesAgainWithPauses)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg program is not installed; no test videos";
    const std::string mpeg4 = makeVideo("mpeg4.mp4", "testsrc2=size=320x240:rate=25:duration=0.5", "-c:v mpeg4");
    ASSERT_FALSE(mpeg4.empty());
    const fs::path garbage = mediaFolder() / "garbage.mp4";
    std::ofstream(garbage) << std::string(4000, 'x');

    for (const std::string& file : {mpeg4, garbage.string()}) {
        Collector collector;
        CameraSource source(quick(file), collector);
        source.start();
        ASSERT_TRUE(collector.waitFor([](const auto&, const auto& losses) { return losses.size() >= 3; }));
        source.stop();
        const auto losses = collector.losses();
        if (file == mpeg4)
            EXPECT_EQ(losses[0], "video is mpeg4, not H.264 or H.265");
        else
            EXPECT_EQ(losses[0].rfind("cannot open: ", 0), 0u) << losses[0];
        const auto status = source.status();
        EXPECT_EQ(status.state, CameraSource::State::Lost);
        EXPECT_EQ(status.lostReason, losses.back());
        EXPECT_GE(status.reconnects, 2u);
        EXPECT_TRUE(collector.frames().empty());
    }
}

// A TCP port that accepts connections (the kernel does, into the backlog)
// and never says a word: a hung camera.
class SilentPort {
public:
    SilentPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentPort()
    {
        if (m_accepted >= 0)
            ::close(m_accepted);
        ::close(m_socket);
    }
    std::uint16_t port() const { return m_port; }
    // Waits for a client to connect and takes its connection (to say nothing on it).
    bool acceptOne()
    {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 60000) != 1)
            return false;
        m_accepted = ::accept(m_socket, nullptr, nullptr);
        return m_accepted >= 0;
    }

private:
    int m_socket = -1;
    int m_accepted = -1;
    std::uint16_t m_port = 0;
};

TEST(CameraSource, StopsPromptlyWhileACameraHangs)
{
    SilentPort camera;
    ASSERT_NE(camera.port(), 0);
    const std::string address = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/stream";
    // Timeouts far longer than the test's own limit: only the stop flag can end the wait.
    CameraSourceSettings settings = quick(address);
    settings.openTimeoutMs = 3'600'000;
    settings.silenceMs = 3'600'000;
    Collector collector;
    CameraSource source(settings, collector);
    source.start();
    // It connects and then waits for an answer that never comes.
    ASSERT_TRUE(camera.acceptOne());
    source.stop();
    EXPECT_TRUE(collector.losses().empty());
    EXPECT_EQ(source.status().state, CameraSource::State::Waiting);
}

TEST(CameraSource, ACameraThatNeverAnswersIsLostAfterItsTimeout)
{
    SilentPort camera;
    ASSERT_NE(camera.port(), 0);
    CameraSourceSettings settings = quick("rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/stream");
    settings.openTimeoutMs = 300;
    std::mutex logLock;
    std::vector<std::string> pauses;  // "trying again in ..." of each loss
    settings.log = [&](const std::string& line) {
        std::lock_guard lock(logLock);
        if (const auto at = line.find("trying again in "); at != std::string::npos)
            pauses.push_back(line.substr(at + 16));
    };
    Collector collector;
    CameraSource source(settings, collector);
    source.start();
    ASSERT_TRUE(collector.waitFor([](const auto&, const auto& losses) { return losses.size() >= 4; }));
    source.stop();
    EXPECT_EQ(collector.losses()[0], "no answer within 1 s");
    // The pause before trying again doubles up to the longest.
    std::lock_guard lock(logLock);
    ASSERT_GE(pauses.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(pauses.begin(), pauses.begin() + 4),
              (std::vector<std::string>{"50 ms", "100 ms", "200 ms", "200 ms"}));
    EXPECT_GE(source.status().reconnects, 3u);
}

// Runs the I/O context on the test thread until the condition holds.
template <typename Condition>
bool runUntil(boost::asio::io_context& io, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        io.restart();
        io.run_for(20ms);
    }
    return true;
}

TEST(CameraSources, FeedTheirChannelsOnTheIoThreadAndReportThemWithoutPasswords)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg program is not installed; no test videos";
    const std::string h264 = makeVideo(kClips[0].file, kClips[0].pattern, kClips[0].encoding);
    const std::string h265 = makeVideo(kClips[1].file, kClips[1].pattern, kClips[1].encoding);
    ASSERT_FALSE(h264.empty());
    ASSERT_FALSE(h265.empty());
    SilentPort camera;

    boost::asio::io_context io;
    auto guard = boost::asio::make_work_guard(io);
    CameraFeeds feeds;
    feeds.addChannel(2, true);
    feeds.addChannel(5, false);
    std::mutex loggedLock;  // source threads log at once
    std::vector<std::string> logged;
    CameraSourceSettings timings;
    timings.openTimeoutMs = 200;
    timings.firstPauseMs = 50;
    CameraSources sources(
        io, feeds,
        [&](const std::string& line) {
            std::lock_guard lock(loggedLock);
            logged.push_back(line);
        },
        timings);
    std::vector<SourceOption> options(2);
    options[0].channel = 2;
    options[0].url = h264;
    options[0].subUrl = h265;
    options[1].channel = 5;
    options[1].url = "rtsp://admin:hunter2@127.0.0.1:" + std::to_string(camera.port()) + "/live";
    std::string message;
    ASSERT_TRUE(sources.start(options, message)) << message;

    CameraFeed* main = feeds.find(2, 0);
    CameraFeed* sub = feeds.find(2, 1);
    CameraFeed* lost = feeds.find(5, 0);
    ASSERT_TRUE(runUntil(io, [&] {
        return main->state() == CameraFeed::State::Live && sub->state() == CameraFeed::State::Live &&
               lost->state() == CameraFeed::State::Lost;
    }));
    EXPECT_EQ(main->format(), kClips[0].format);
    EXPECT_EQ(sub->format(), kClips[1].format);
    EXPECT_EQ(feeds.find(2, 2), main);
    EXPECT_EQ(lost->lostReason(), "no answer within 1 s");
    ASSERT_TRUE(runUntil(io, [&] { return sources.status()[2]["reconnects"].asUInt64() >= 1; }));

    const Json::Value status = sources.status();
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0]["channel"].asUInt(), 2u);
    EXPECT_EQ(status[0]["streamType"].asUInt(), 0u);
    EXPECT_EQ(status[0]["url"].asString(), h264);
    EXPECT_EQ(status[0]["state"].asString(), "live");
    EXPECT_EQ(status[0]["codec"].asString(), "h264");
    EXPECT_EQ(status[0]["width"].asUInt(), 1278u);
    EXPECT_EQ(status[0]["height"].asUInt(), 720u);
    EXPECT_EQ(status[0]["frameRate"].asUInt(), 30u);
    EXPECT_GE(status[0]["frames"].asUInt64(), 1u);
    EXPECT_GE(status[0]["keyFrames"].asUInt64(), 1u);
    EXPECT_GT(status[0]["bytes"].asUInt64(), 0u);
    EXPECT_EQ(status[1]["streamType"].asUInt(), 1u);
    EXPECT_EQ(status[1]["codec"].asString(), "h265");
    EXPECT_EQ(status[2]["url"].asString(),
              "rtsp://admin:***@127.0.0.1:" + std::to_string(camera.port()) + "/live");
    EXPECT_EQ(status[2]["state"].asString(), "lost");
    EXPECT_EQ(status[2]["lostReason"].asString(), "no answer within 1 s");
    EXPECT_EQ(status[2]["width"].asUInt(), 0u);

    sources.stop();
    ASSERT_FALSE(logged.empty());
    bool sawConnect = false;
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        sawConnect = sawConnect || line.find("channel 2 main (" + h264 + "): connected: h264 1278x720 30 fps") == 0;
    }
    EXPECT_TRUE(sawConnect);
}

TEST(CameraSources, WorkPostedForFeedsThatAreGoneDoesNothing)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg program is not installed; no test videos";
    const std::string h264 = makeVideo(kClips[0].file, kClips[0].pattern, kClips[0].encoding);
    ASSERT_FALSE(h264.empty());
    boost::asio::io_context io;
    {
        auto feeds = std::make_unique<CameraFeeds>();
        feeds->addChannel(0, false);
        auto sources = std::make_unique<CameraSources>(io, *feeds, nullptr);
        std::vector<SourceOption> options(1);
        options[0].url = h264;
        std::string message;
        ASSERT_TRUE(sources->start(options, message));
        // Frames are posted, but the I/O thread does not run them yet.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (sources->status()[0]["frames"].asUInt64() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(sources->status()[0]["frames"].asUInt64(), 3u);
        sources.reset();
        feeds.reset();
    }
    EXPECT_GE(io.poll(), 3u);  // ran, and touched nothing that was freed
}

TEST(CameraSources, RefuseACredentialsFileThatBecameReadableByOthers)
{
    const fs::path file = mediaFolder() / "camera.pass";
    std::ofstream(file) << "admin:hunter2\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    boost::asio::io_context io;
    CameraFeeds feeds;
    feeds.addChannel(0, false);
    CameraSources sources(io, feeds, nullptr);
    std::vector<SourceOption> options(1);
    options[0].url = "rtsp://127.0.0.1:9/x";
    options[0].credentialsFile = file.string();
    std::string message;
    EXPECT_FALSE(sources.start(options, message));
    EXPECT_NE(message.find("chmod 600"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
}

TEST(CameraSources, ARecorderWithASourceListsItInItsStatusAndInfo)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg program is not installed; no test videos";
    const std::string h265 = makeVideo(kClips[1].file, kClips[1].pattern, kClips[1].encoding);
    ASSERT_FALSE(h265.empty());
    RecorderOptions options;
    options.devicePort = 0;
    options.httpPort = 0;
    options.channels = 4;
    options.sources.push_back(SourceOption{3, h265, {}, {}});
    boost::asio::io_context io;
    Recorder recorder(io, options);
    std::string message;
    ASSERT_TRUE(recorder.start(message)) << message;
    EXPECT_EQ(recorder.status()["sources"].size(), 0u);  // not read until asked to
    ASSERT_TRUE(recorder.startSources(message)) << message;
    ASSERT_TRUE(runUntil(io, [&] { return recorder.cameras().find(3, 0)->state() == CameraFeed::State::Live; }));
    const Json::Value status = recorder.status();
    ASSERT_EQ(status["sources"].size(), 1u);
    EXPECT_EQ(status["sources"][0]["channel"].asUInt(), 3u);
    EXPECT_EQ(status["sources"][0]["state"].asString(), "live");
    EXPECT_EQ(status["sources"][0]["codec"].asString(), "h265");
    const Json::Value info = recorder.info();
    ASSERT_EQ(info["cameraChannels"].size(), 1u);
    EXPECT_EQ(info["cameraChannels"][0].asUInt(), 3u);
    recorder.stop();
}

}  // namespace
}  // namespace velk::recorder
