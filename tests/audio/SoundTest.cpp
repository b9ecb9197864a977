// Sound: decoding, the sample library, emitters on the silent and OpenAL managers, and the
// channel API on the silent manager and on OpenAL Soft's loopback and null devices.
#include "engine/sound/Sound.h"
#include "engine/audio/OpenALSoundManager.h"
#include "engine/audio/SilentSoundManager.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/audio/SoundSystem.h"
#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// A mono 16-bit WAV file of frames samples of a 440 Hz tone.
std::vector<uint8_t> MakeWav(int frames, int rate = 22050, int channels = 1) {
    // Each frame pushes the same value once per channel, so the samples are interleaved and number
    // frames times channels. The peak of 12000 stays well inside the 16-bit limit of 32767, so the
    // cast cannot overflow.
    TSoundPCM tone;
    tone.SampleRate = rate;
    tone.Channels = channels;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            tone.Samples.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * f / rate)));
    return EncodeWAV(tone);
}

// A file that cannot be opened gives an empty vector and no error, since iterators on a failed
// stream are at their end at once. Callers have to check for empty before they use the bytes.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(DRAVEX_TEST_DATA) + "/sounds/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Installs the decoder before each test body. A fixture that derives from this and overrides SetUp
// has to call this SetUp itself, as TEmitterFixture does, or its sounds would have no decoder
// installed by the fixture.
struct TDecoderInstalled : ::testing::Test {
    void SetUp() override { InstallSoundDecoder(); }
};

} // namespace

using SoundDecoding = TDecoderInstalled;

TEST_F(SoundDecoding, ReadsWavAndMp3AndNamesBadFiles) {
    std::vector<uint8_t> wav = MakeWav(1000, 11025, 2);
    TSoundPCM pcm = DecodeSound(wav.data(), wav.size(), "tone.wav");
    EXPECT_EQ(pcm.Channels, 2);
    EXPECT_EQ(pcm.SampleRate, 11025);
    // Frames count once for all channels: the stereo tone holds 2000 values but 1000 frames.
    EXPECT_EQ(pcm.Frames(), 1000);

    // A quarter second at 22,050 Hz, encoded by lame with its gapless header.
    std::vector<uint8_t> mp3 = ReadFixture("tone.mp3");
    ASSERT_FALSE(mp3.empty());
    pcm = DecodeSound(mp3.data(), mp3.size(), "tone.mp3");
    EXPECT_EQ(pcm.SampleRate, 22050);
    // Integer division makes this 5512. MP3 stores whole blocks with encoder delay and padding
    // around the sound, so the exact count holds only when the decoder trims them.
    EXPECT_EQ(pcm.Frames(), 22050 / 4);

    const std::string garbage = "this is not a sound at all";
    // The second size passes a valid pointer with no bytes, so empty input has to raise the same
    // error as garbage. FAIL returns from the test and throws nothing, so the catch below does not
    // swallow it.
    for (size_t size : {garbage.size(), size_t{0}}) {
        try {
            DecodeSound(reinterpret_cast<const uint8_t*>(garbage.data()), size, "Sounds/broken.wav");
            FAIL() << "garbage decoded";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find("Sounds/broken.wav"), std::string::npos) << e.what();
        }
    }
}

TEST_F(SoundDecoding, RefusesSoundsLongerThanHalfAnHour) {
    // At 100 Hz: a WAV file of the length is small, as a compressed file of silence is at any rate.
    const int rate = 100;
    std::vector<uint8_t> shorter = MakeWav(MaxSoundSeconds * rate, rate);
    EXPECT_EQ(DecodeSound(shorter.data(), shorter.size(), "long.wav").Frames(), MaxSoundSeconds * rate);
    // The limit is inclusive. Exactly MaxSoundSeconds worth of frames decodes above, and one frame
    // more, a hundredth of a second at this rate, is refused.
    std::vector<uint8_t> longer = MakeWav(MaxSoundSeconds * rate + 1, rate);
    try {
        DecodeSound(longer.data(), longer.size(), "Music/endless.wav");
        FAIL() << "a sound over half an hour decoded";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("too long: \"Music/endless.wav\""), std::string::npos)
            << e.what();
    }
}

TEST_F(SoundDecoding, LibraryNamesSamplesByFileNameAndFindsThemIgnoringCase) {
    EXPECT_EQ(SoundNameFromFileName("Sounds\\Jet_Loop.wav"), "Jet_Loop");
    // Only the last extension is cut, after the folders are gone. The dot in the folder b.c must
    // not end the name early.
    EXPECT_EQ(SoundNameFromFileName("a/b.c/Explosion_Dry.mp3"), "Explosion_Dry");
    TGLSoundLibrary library;
    library.AddData("Jet_Loop", MakeWav(100));
    EXPECT_EQ(library.Find("jet_loop"), library.Samples(0));
    // The whole name has to match; a prefix finds nothing and gives null, not an error.
    EXPECT_EQ(library.Find("Jet"), nullptr);
    library.AddData("JET_LOOP", MakeWav(200)); // replaces
    EXPECT_EQ(library.Count(), 1);
    // The length tells the old data from the new: 200 frames means the entry took the second sound
    // and did not just keep its place.
    EXPECT_EQ(library.Find("Jet_Loop")->PCM()->Frames(), 200);
    EXPECT_THROW(library.AddFile("/no/such/Sound.wav"), EFileError);
    std::vector<uint8_t> junk(64, 'x');
    try {
        library.AddData("Bad", junk, "Sounds/Bad.wav");
        FAIL() << "a bad file was added";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Sounds/Bad.wav"), std::string::npos);
    }
    // Neither the missing file nor the undecodable data left an entry behind, so a failed add does
    // not change the library's count.
    EXPECT_EQ(library.Count(), 1);
}

namespace {

// A silent manager, a library with a one-second sample at 1000 Hz, and an emitter on a cube.
struct TEmitterFixture : TDecoderInstalled {
    // Members are destroyed in reverse order, so the cubes and the emitter on them go before the
    // library and the manager they use. Keep these two declared first.
    TGLSMSilent Manager;
    TGLSoundLibrary Library;
    TGLDummyCube Cube, Other;
    // Belongs to the cube's behaviours, not to the fixture. Removing it there frees it and leaves
    // this pointer dangling, while MoveTo changes the owner and keeps the pointer valid.
    TGLBSoundEmitter* Emitter = nullptr;
    double Now = 0;

    void SetUp() override {
        TDecoderInstalled::SetUp();
        ASSERT_TRUE(Manager.SetActive(true));
        Library.AddData("Beep", MakeWav(1000, 1000));
        Emitter = Cube.Behaviours.AddNew<TGLBSoundEmitter>();
        Emitter->Source.SoundLibrary = &Library;
        // Written in lower case although the library holds "Beep", so each test that plays it also
        // relies on lookup that ignores case.
        Emitter->Source.SoundName = "beep";
    }
    // Advances the manager in whole steps, passing each step's length and the running total.
    // Run(0.9) takes 18 steps of 0.05; the 1e-9 stops a rounding error in the summed time from
    // adding a nineteenth.
    void Run(double seconds, double step = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += step) Manager.DoProgress({step, Now += step});
    }
};

} // namespace

using SoundEmitter = TEmitterFixture;

TEST_F(SoundEmitter, PlaysForTheSampleLengthTimesItsLoopsAtItsFrequency) {
    // StillPlaying and Ended are seconds since the start, set just before and just after the
    // expected end. The sample has 1000 frames at 1000 Hz, so at a Frequency of 2000 it lasts 0.5
    // s and is checked at 0.45 and 0.55.
    struct TCase {
        int Loops, Frequency;
        double StillPlaying, Ended;
    };
    const TCase cases[] = {
        {1, 0, 0.9, 1.1},      // once at the sample's rate
        {3, 0, 2.9, 3.1},      // three times
        {1, 2000, 0.45, 0.55}, // twice as fast
        {0, 0, 0.9, 1.1},      // no loop count still plays once
    };
    for (const TCase& c : cases) {
        Emitter->Source.NbLoops = c.Loops;
        Emitter->Source.Frequency = c.Frequency;
        Emitter->SetPlaying(true);
        ASSERT_TRUE(Emitter->Playing());
        Run(c.StillPlaying);
        EXPECT_TRUE(Emitter->Playing()) << c.Loops << " loops at " << c.Frequency;
        Run(c.Ended - c.StillPlaying);
        EXPECT_FALSE(Emitter->Playing()) << c.Loops << " loops at " << c.Frequency;
        // When a sound ends by itself the manager drops the source and the emitter's pointer to it
        // goes back to null. The next case then starts again on the same emitter.
        EXPECT_EQ(Emitter->PlayingSource(), nullptr);
        EXPECT_EQ(Manager.SourceCount(), 0);
    }
}

TEST_F(SoundEmitter, LoopsContinuouslyUntilStoppedOrFreed) {
    Emitter->Source.NbLoops = ContinuousLoops;
    Emitter->SetPlaying(true);
    // 120 steps of half a second, sixty times the length of the sample.
    Run(60, 0.5);
    EXPECT_TRUE(Emitter->Playing());
    Emitter->SetPlaying(false);
    EXPECT_FALSE(Emitter->Playing());
    EXPECT_EQ(Manager.SourceCount(), 0);
    Emitter->SetPlaying(true);
    Cube.Behaviours.Remove(Emitter); // freeing the emitter stops its sound
    EXPECT_EQ(Manager.SourceCount(), 0);
    // Nothing is expected here beyond getting through: the manager must not reach for the freed
    // emitter when time goes on.
    Run(1);
}

TEST_F(SoundEmitter, PausedManagerHoldsTime) {
    Emitter->SetPlaying(true);
    Run(0.5);
    Manager.SetPause(true);
    // Five seconds would end the one-second sound if the pause did not hold. Afterwards 0.5 s
    // before the pause and 0.6 s after it add up to 1.1 s, just past the end.
    Run(5);
    EXPECT_TRUE(Emitter->Playing());
    Manager.SetPause(false);
    Run(0.6);
    EXPECT_FALSE(Emitter->Playing());
}

TEST_F(SoundEmitter, SourcesFollowTheirObjectsAndMoveWithTheEmitter) {
    Emitter->Source.NbLoops = ContinuousLoops;
    Emitter->SetPlaying(true);
    TGLSoundSource* source = Emitter->PlayingSource();
    ASSERT_NE(source, nullptr);
    source->SetVolume(0.25f);
    source->SetFrequency(8000);
    EXPECT_EQ(source->Volume(), 0.25f);
    EXPECT_EQ(source->Frequency(), 8000);
    Cube.Position.SetPoint(10, 0, 0);
    // A single step. The source takes over the position of its object while the manager
    // progresses, so each move below needs a step before it is checked.
    Run(0.05);
    EXPECT_EQ(source->Position(), PointMake(10, 0, 0));
    Cube.Position.SetPoint(11, 0, 0);
    Run(0.05);
    EXPECT_NEAR(source->Velocity().x, 20, 1e-3); // 1 unit in 0.05 s
    Other.Position.SetPoint(0, 500, 0);
    Emitter->MoveTo(Other);
    EXPECT_EQ(Cube.Behaviours.Count(), 0);
    EXPECT_EQ(Other.Behaviours.Items(0), Emitter);
    EXPECT_TRUE(Emitter->Playing());
    Run(0.05);
    EXPECT_EQ(source->Position(), PointMake(0, 500, 0));
    // Taken as movement, the way from (11, 0, 0) to (0, 500, 0) in one step of 0.05 s would be
    // about 10,000 units per second.
    EXPECT_TRUE(VectorIsNull(source->Velocity())); // a jump is no movement
}

TEST_F(SoundEmitter, NothingPlaysWithoutAManagerASampleOrWhenTheSampleGoes) {
    Emitter->Source.SoundName = "NoSuchSound";
    // An unknown sound name or an inactive manager does not throw. The emitter just reports that
    // it is not playing, and the test asks again once the cause is gone.
    Emitter->SetPlaying(true);
    EXPECT_FALSE(Emitter->Playing());
    Emitter->Source.SoundName = "Beep";
    Manager.SetActive(false);
    Emitter->SetPlaying(true);
    EXPECT_FALSE(Emitter->Playing());
    Manager.SetActive(true);
    Emitter->SetPlaying(true);
    EXPECT_TRUE(Emitter->Playing());
    Library.Clear();
    // No time passes between the clearing and this check: the sound has to stop inside Clear,
    // before its sample is gone.
    EXPECT_FALSE(Emitter->Playing());
}

namespace {

// Drives a channel API for the table below: passes seconds of time.
struct TChannelBackend {
    const char* Name;
    // Gives a new manager that is not yet active; the test activates it and checks the result.
    std::function<std::unique_ptr<TGLSoundManager>()> Make;
    std::function<void(TGLSoundManager&, double seconds)> Pass;
    int64_t Tolerance; // frames
};

std::vector<TChannelBackend> ChannelBackends() {
    return {
        {"silent", [] { return std::make_unique<TGLSMSilent>(); },
         [](TGLSoundManager& m, double s) {
             // Only the step length is real here and the total time stays 0, so channel positions
             // have to come from the step.
             m.DoProgress({s, 0});
         },
         0},
        {"loopback", [] { return std::make_unique<TGLSMOpenAL>(TOpenALDeviceKind::Loopback, 22050); },
         [](TGLSoundManager& m, double s) {
             // The cast holds because Make in this row builds this very class. Rounding keeps a
             // product such as 0.2 * 22050 at 4410 frames where cutting off could lose one.
             static_cast<TGLSMOpenAL&>(m).RenderLoopback(static_cast<int>(std::lround(s * 22050)));
         },
         0},
        {"null device", [] { return std::make_unique<TGLSMOpenAL>(); },
         [](TGLSoundManager&, double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); },
         22050 / 4}, // real time: a quarter second of slack for a loaded machine
    };
}

} // namespace

using SoundChannels = TDecoderInstalled;

TEST_F(SoundChannels, PositionsAdvanceWithTimeAndFollowSetPosition) {
    for (const TChannelBackend& b : ChannelBackends()) {
        SCOPED_TRACE(b.Name);
        std::unique_ptr<TGLSoundManager> m = b.Make();
        ASSERT_TRUE(m->SetActive(true)) << "ALSOFT_DRIVERS=null must give a device";
        std::vector<uint8_t> wav = MakeWav(22050); // one second
        int sample = m->LoadSample(wav.data(), wav.size(), false, "one.wav");
        // Sample numbers start above 0, while a channel may be number 0 and is checked with GE
        // below. A failed PlaySample gives -1.
        ASSERT_GT(sample, 0);
        EXPECT_EQ(m->SampleFrequency(sample), 22050);
        EXPECT_EQ(m->SampleLength(sample), 22050);
        int channel = m->PlaySample(sample);
        ASSERT_GE(channel, 0);
        EXPECT_TRUE(m->ChannelPlaying(channel));
        b.Pass(*m, 0.2);
        // 0.2 s at 22050 Hz is 4410 frames. The extra 1 leaves room for rounding in the backends
        // whose tolerance is 0.
        EXPECT_NEAR(m->ChannelPosition(channel), 4410, b.Tolerance + 1);
        m->SetChannelPosition(channel, 11025);
        EXPECT_NEAR(m->ChannelPosition(channel), 11025, b.Tolerance + 1);
        m->SetChannelPaused(channel, true);
        b.Pass(*m, 0.2);
        EXPECT_NEAR(m->ChannelPosition(channel), 11025, b.Tolerance + 1);
        EXPECT_TRUE(m->ChannelPlaying(channel)); // paused still counts as playing
        m->SetChannelPaused(channel, false);
        m->SetChannelVolume(channel, 128);
        // The channel stood at 0.5 s, so 0.7 s more reaches 1.2 s of a one-second sound. A
        // finished channel then reports position 0, not its length.
        b.Pass(*m, 0.7); // past the end
        EXPECT_FALSE(m->ChannelPlaying(channel));
        EXPECT_EQ(m->ChannelPosition(channel), 0);

        // A looping sample wraps; a stale channel number never reaches the next sound.
        int loop = m->LoadSample(wav.data(), wav.size(), true, "loop.wav");
        int looping = m->PlaySample(loop);
        ASSERT_GE(looping, 0);
        // A new sound must not get the number of the finished one, or the stale StopChannel below
        // would silence it.
        EXPECT_NE(looping, channel);
        m->StopChannel(channel); // stale: ignored
        EXPECT_TRUE(m->ChannelPlaying(looping));
        b.Pass(*m, 1.1);
        EXPECT_TRUE(m->ChannelPlaying(looping));
        // 1.1 s is 24255 frames, so the position has wrapped to about 2205.
        EXPECT_LT(m->ChannelPosition(looping), 22050);
        // Freeing a sample also stops the channel that plays it, and its number can no longer be
        // played.
        m->FreeSample(loop);
        EXPECT_FALSE(m->ChannelPlaying(looping));
        EXPECT_EQ(m->PlaySample(loop), -1);
        // 20 bytes end inside the WAV header, before any sample data.
        EXPECT_THROW(m->LoadSample(wav.data(), 20, false, "cut.wav"), EFileError);
        m->FreeSample(sample);
    }
}

TEST_F(SoundChannels, ManagerPauseHoldsEveryChannel) {
    TGLSMOpenAL m(TOpenALDeviceKind::Loopback, 22050);
    ASSERT_TRUE(m.SetActive(true));
    std::vector<uint8_t> wav = MakeWav(22050);
    int channel = m.PlaySample(m.LoadSample(wav.data(), wav.size(), false, "one.wav"));
    m.RenderLoopback(2205);
    m.SetPause(true);
    int64_t held = m.ChannelPosition(channel);
    // A full second, enough to play the sound to its end if the pause did not hold it.
    m.RenderLoopback(22050);
    EXPECT_EQ(m.ChannelPosition(channel), held);
    m.SetPause(false);
    m.RenderLoopback(2205);
    EXPECT_GT(m.ChannelPosition(channel), held);
}

TEST_F(SoundChannels, PositionalSoundIsHeardFromItsSide) {
    TGLSMOpenAL m(TOpenALDeviceKind::Loopback, 22050);
    ASSERT_TRUE(m.SetActive(true));
    // Keeps the fall-off with distance weak, so that the tone is still loud enough at 50 units to
    // compare the two sides.
    m.RollOffFactor = 0.01f;
    TGLSoundLibrary library;
    library.AddData("Tone", MakeWav(22050));
    TGLDummyCube listener, left;
    listener.Direction.SetVector(1, 0, 0);
    listener.Up.SetVector(0, 0, 1);
    left.Position.SetPoint(0, 50, 0); // +y is the left with x ahead and z up
    m.SetListener(&listener);
    auto* emitter = left.Behaviours.AddNew<TGLBSoundEmitter>();
    emitter->Source.SoundLibrary = &library;
    emitter->Source.SoundName = "Tone";
    emitter->Source.MaxDistance = 2000;
    emitter->SetPlaying(true);
    ASSERT_TRUE(emitter->Playing());
    // Lets the manager take over the positions of listener and emitter before anything is
    // rendered.
    m.DoProgress({0.01, 0.01});
    const std::vector<int16_t>& mix = m.RenderLoopback(4410);
    double l = 0, r = 0;
    // The mix is interleaved stereo, left sample first. The sums are finished before the next
    // RenderLoopback, which returns a reference again and may reuse the buffer.
    for (size_t i = 0; i + 1 < mix.size(); i += 2) l += std::fabs(mix[i]), r += std::fabs(mix[i + 1]);
    EXPECT_GT(l, 2 * r) << "left " << l << " right " << r;
    m.SetMasterVolume(0);
    m.RenderLoopback(4410); // the device fades gain changes in
    const std::vector<int16_t>& quiet = m.RenderLoopback(4410);
    double q = 0;
    for (int16_t s : quiet) q += std::fabs(s);
    EXPECT_LT(q, l / 1000); // what is left is the 16-bit output's dither
    // The listener is declared after the manager and so is destroyed first; clearing it here keeps
    // the manager from holding a dangling pointer.
    m.SetListener(nullptr);
}

TEST(SoundSystem, FallsBackToTheSilentManager) {
    std::unique_ptr<TGLSoundManager> m = CreateSoundManager(false);
    ASSERT_NE(dynamic_cast<TGLSMSilent*>(m.get()), nullptr);
    // The manager comes back already activated and registered as the active one, with no SetActive
    // call by the caller.
    EXPECT_TRUE(m->Active());
    EXPECT_EQ(TGLSoundManager::ActiveManager(), m.get());
}
