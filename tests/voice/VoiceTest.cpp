// Voice sets: queueing, one channel per set, repositioning, volume, stop, pause and resume;
// and the silent playback channels they run on headless.

#include "voice/Voice.h"
#include "core/DataPaths.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "voice/PlaybackChannels.h"
#include "world/DravexEngine.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Runs voice sets on silent channels whose clock the tests move by hand with Advance, so that
// playback positions can be checked to the frame. TVoiceFiles writes an index and a sample file to
// a temporary folder, points the shared file hooks at it and clears them when it goes. Say only
// queues a phrase; Progress starts it, and once its end has passed moves on to the next or frees
// the channel. A TVoiceFiles has to be declared before the voices or the world that use its
// Channels, so that it outlives them.
struct TVoiceFiles {
    std::filesystem::path Folder;
    TSilentPlaybackChannels Channels;

    explicit TVoiceFiles(const std::string& index) {
        Folder = TestFolder("voices");
        std::filesystem::create_directories(Folder / "Voices");
        std::ofstream(Folder / "Voices" / "Radio.voice") << index;
        std::ofstream(Folder / "Voices" / "Radio.mp3") << "no header: played at 22050 Hz";
        InstallDataFolderHooks(Folder.string());
    }
    ~TVoiceFiles() {
        // The hooks go first, so that no later file access is led to the deleted folder. The error
        // code keeps a failed removal from throwing out of the destructor.
        SetFileStreamHook({});
        SetFileStreamExistsHook({});
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};

// A phrase is its start and length in seconds: Hello covers 1 to 1.5 s, frames 22050 to 33075. The
// last line has no key and a bad number, which would raise an error if it were taken for a phrase.
const char* const Index = "!Frequency=22050\nHello=1,0.5\nWorld=3,0.25\n=1,x\n";

TEST(Voice, TwoPhrasesOfOneStepPlayOneAfterTheOtherOnOneChannel) {
    TVoiceFiles files(Index);
    TVoice voice("Radio.voice", files.Channels);
    voice.Say("hello");
    voice.Say("World");
    EXPECT_EQ(voice.Channel(), -1); // queued only
    voice.Progress();
    const int channel = voice.Channel();
    ASSERT_NE(channel, -1);
    EXPECT_EQ(files.Channels.ChannelPosition(channel), 22050);
    EXPECT_EQ(voice.EndPosition(), 33075);
    int steps = 0;
    // Each step is 220.5 frames, so 50 steps reach 33075 exactly, which still counts as playing;
    // the 51st passes it and Progress starts World. The limit of 1000 ends the loop if that never
    // happens.
    while (files.Channels.ChannelPosition(channel) <= 33075 && steps < 1000) {
        files.Channels.Advance(0.01);
        voice.Progress();
        ++steps;
    }
    // The second phrase started on the step that saw the first one's end passed.
    EXPECT_EQ(steps, 51);
    EXPECT_EQ(voice.Channel(), channel);
    EXPECT_EQ(files.Channels.ChannelPosition(channel), 3 * 22050);
    // 71662.5 goes to the even 71662.
    EXPECT_EQ(voice.EndPosition(), RoundHalfEven(3.25 * 22050));
    EXPECT_TRUE(voice.Queue().empty());
    // Done and nothing queued: the channel is released.
    for (int i = 0; i < 30; ++i) {
        files.Channels.Advance(0.01);
        voice.Progress();
    }
    EXPECT_EQ(voice.Channel(), -1);
    EXPECT_EQ(files.Channels.PlayingCount(), 0);
}

TEST(Voice, PositionsUseTheIndexFrequencyWithItsDefault) {
    TVoiceFiles files("Phrase=1.5,0.5\n");
    TVoice voice("Radio.voice", files.Channels);
    // Without a !Frequency line the rate is 16000, so the start at 1.5 s is frame 24000 and the
    // end at 2 s is 32000.
    EXPECT_EQ(voice.Frequency(), 16000);
    voice.Say("Phrase");
    voice.Progress();
    EXPECT_EQ(files.Channels.ChannelPosition(voice.Channel()), 24000);
    EXPECT_EQ(voice.EndPosition(), 32000);
}

TEST(Voice, UnknownPhrasesAreDroppedAndBadNumbersFail) {
    TVoiceFiles files(Index);
    TVoice voice("Radio.voice", files.Channels);
    voice.Say("Nobody");
    voice.Progress();
    EXPECT_EQ(voice.Channel(), -1);
    EXPECT_TRUE(voice.Queue().empty());
    // Settings and lines without a key are no phrases.
    for (const char* notPhrase : {"!Frequency", ""}) {
        voice.Say(notPhrase);
        voice.Progress();
        EXPECT_EQ(voice.Channel(), -1) << notPhrase;
    }
    EXPECT_THROW(TVoice("Missing.voice", files.Channels), EFileError);
}

// A bad number for a phrase fails only when that phrase is reached, and the message names the
// index file and the phrase: the set's other phrases play before and after it, and no number of
// any size reaches the sample arithmetic. A bad "!Frequency" concerns the whole set and fails
// when it is made.
TEST(Voice, ABadPhraseFailsOnlyWhenReachedNamingSetAndPhrase) {
    struct TCase {
        const char* Line;
        const char* Phrase;
        const char* Expected; // part of the message
    };
    for (const TCase& c : {
             // In the case after this one, a line without a comma gives an empty length, and the
             // message spells the phrase as Say was given it: broken, not the index's Broken.
             TCase{"Broken=x,1", "Broken", "Radio.voice: phrase \"Broken\": the start 'x'"},
             TCase{"Broken=1", "broken", "Radio.voice: phrase \"broken\": the length ''"},
             TCase{"Far=1e300,1", "Far", "Radio.voice: phrase \"Far\": the start '1e300' is out of range"},
             TCase{"Long=0,1e20", "Long", "phrase \"Long\": the length '1e20' is out of range"},
             TCase{"Back=-1,1", "Back", "phrase \"Back\": the start '-1' is out of range"},
         }) {
        TVoiceFiles files(std::string("Hello=1,0.5\n") + c.Line + "\n");
        std::unique_ptr<TVoice> voice;
        ASSERT_NO_THROW(voice = std::make_unique<TVoice>("Radio.voice", files.Channels)) << c.Line;
        voice->Say("Hello");
        voice->Progress();
        EXPECT_NE(voice->Channel(), -1) << c.Line;
        voice->Stop();
        voice->Say(c.Phrase);
        voice->Say("Hello");
        try {
            // The phrase has to leave the queue before the error is raised; if it stayed, later
            // calls would fail on it again and the Hello behind it would never play.
            voice->Progress();
            ADD_FAILURE() << c.Line;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
        // The bad phrase is gone; the next one plays.
        voice->Progress();
        EXPECT_NE(voice->Channel(), -1) << c.Line;
        EXPECT_TRUE(voice->Queue().empty());
    }
    // The first value still fits a signed 32-bit integer and the second does not; both are refused
    // by the constructor, before any phrase is asked for.
    for (const char* index : {"!Frequency=2147483647\nHello=1,1\n", "!Frequency=99999999999\nHello=1,1\n"}) {
        TVoiceFiles files(index);
        try {
            TVoice voice("Radio.voice", files.Channels);
            ADD_FAILURE() << index;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find("Radio.voice: \"!Frequency\""), std::string::npos)
                << e.what();
        }
    }
}

TEST(Voice, StopEmptiesTheQueueOnlyWhilePlaying) {
    TVoiceFiles files(Index);
    TVoice voice("Radio.voice", files.Channels);
    voice.Say("Hello");
    voice.Stop(); // idle: the queue survives
    EXPECT_EQ(voice.Queue().size(), 1u);
    voice.Progress();
    voice.Say("World");
    voice.Pause();
    EXPECT_TRUE(files.Channels.IsPaused(voice.Channel()));
    voice.Resume();
    EXPECT_FALSE(files.Channels.IsPaused(voice.Channel()));
    voice.Stop();
    EXPECT_EQ(voice.Channel(), -1);
    EXPECT_TRUE(voice.Queue().empty());
    EXPECT_EQ(files.Channels.PlayingCount(), 0);
}

TEST(Voice, WorldSetsAreMadeOnFirstSayWithTheOptionVolume) {
    TVoiceFiles files(Index);
    TDravexEngine world;
    TDVScene scene = world.Scene();
    scene.SoundChannels = &files.Channels;
    world.SetScene(scene);
    world.Settings().SetOptions(TStringList{"Speed=0", "VoiceVolume=50"});
    world.Sound().Say("Radio", "Hello");
    ASSERT_NE(world.Sound().FindVoice("RADIO"), nullptr);
    // Say has only made the set and queued the phrase; this step starts it, and without a channel
    // there is no volume to read.
    world.Progress(0);
    // 0.5 x 255 = 127.5, rounded to the even 128.
    EXPECT_EQ(files.Channels.Volume(world.Sound().FindVoice("Radio")->Channel()), 128);
    world.Settings().SetValue("VoiceVolume", "20");
    // Carries the changed option to the set already made: 20 / 100 = 0.2.
    world.ApplyOptions();
    EXPECT_FLOAT_EQ(world.Sound().FindVoice("Radio")->Volume, 0.2f);
    world.Start();
    world.Pause();
    EXPECT_TRUE(files.Channels.IsPaused(world.Sound().FindVoice("Radio")->Channel()));
    world.Resume();
    world.Sound().StopVoice("radio");
    EXPECT_EQ(world.Sound().FindVoice("Radio")->Channel(), -1);
    EXPECT_THROW(world.Sound().Say("Nowhere", "Hello"), EFileError);
    world.SetScene(TDVScene{});
}

// Rounding halves up would fail on 126.5 and 0.5, which go down to their even neighbours.
TEST(Voice, RoundingTakesHalvesToEven) {
    for (auto [value, rounded] : {std::pair{127.5, 128}, std::pair{126.5, 126}, std::pair{0.5, 0},
                                  std::pair{1.5, 2}, std::pair{2.4, 2}, std::pair{2.6, 3}})
        EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(PlaybackChannels, HeadersGiveRateAndLength) {
    // Writes v as n bytes, lowest first: 11025 is 0x2B11 and becomes 11 2B 00 00.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string wav = "RIFF" + le(0, 4) + "WAVE" + "fmt ";
    wav += le(16, 4) + le(1, 2) + le(1, 2) + le(11025, 4) + le(22050, 4) + le(2, 2) + le(16, 2);
    // A mono 16-bit frame takes 2 bytes, so 22050 bytes of data are 11025 frames, exactly one
    // second at this rate.
    wav += "data" + le(2 * 11025, 4) + std::string(2 * 11025, '\0');
    int rate = 0;
    int64_t frames = 0;
    TSilentPlaybackChannels::ReadHeader(wav, rate, frames);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(frames, 11025);
    // An MPEG-1 layer III frame header at 44100 Hz after an ID3 tag.
    std::string mp3 = std::string("ID3\x04\0\0\0\0\0\x02", 10) + "xx" + "\xFF\xFB\x90\x64";
    // The tag gives its size as 2, so the frame header follows after 10 + 2 bytes. It yields the
    // rate but no length, hence -1 frames.
    TSilentPlaybackChannels::ReadHeader(mp3, rate, frames);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(frames, -1);

    TSilentPlaybackChannels channels;
    const int sample =
        channels.LoadSample(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), false, "one.wav");
    const int channel = channels.PlaySample(sample);
    channels.Advance(0.5);
    EXPECT_TRUE(channels.ChannelPlaying(channel));
    channels.Advance(0.6);
    EXPECT_FALSE(channels.ChannelPlaying(channel)); // a one-shot ends with its sample
    const int looped = channels.PlaySample(
        channels.LoadSample(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), true, "one.wav"));
    // 1.25 s is 13781.25 frames; less one full pass of 11025 that leaves 2756.25, reported as
    // 2756.
    channels.Advance(1.25);
    EXPECT_TRUE(channels.ChannelPlaying(looped));
    EXPECT_EQ(channels.ChannelPosition(looped), 2756);
}

} // namespace
