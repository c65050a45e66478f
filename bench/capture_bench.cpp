// What the key tap costs per event: decoding and translating prepared events of either backend, as a person types
// them (letters, Shift and Alt held now and then, a held key's auto-repeats, backspaces).
#include "AllocationCount.h"
#include "capture/evdev/EvdevDecoder.h"
#include "capture/x11/X11RawKeyDecoder.h"

#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>

#include <array>
#include <cstddef>
#include <vector>

namespace {

// One change of one key, in Linux key codes, from which both backends' event streams are built, so
// the two benchmarks decode the same typing.
struct KeyChange {
    std::uint16_t linuxKey;
    KeyAction action;
};

constexpr std::array typedKeys{KEY_T, KEY_Y, KEY_P, KEY_I, KEY_N, KEY_G, KEY_SPACE, KEY_BACKSPACE, KEY_COMMA};
constexpr std::size_t keysPerStream = 1000;

// For key i, Shift is held around it when i % 5 == 0, otherwise Right Alt when i % 17 == 0, and
// every eleventh key gets two repeats before its release. Key 0 thus gives six changes: Shift
// press, T press, two T repeats, T release, Shift release.
std::vector<KeyChange> typingStream()
{
    std::vector<KeyChange> changes;
    for (std::size_t i = 0; i < keysPerStream; ++i) {
        const std::uint16_t key = typedKeys[i % typedKeys.size()];
        const std::uint16_t modifier = i % 5 == 0 ? KEY_LEFTSHIFT : i % 17 == 0 ? KEY_RIGHTALT : KEY_RESERVED;
        if (modifier != KEY_RESERVED)
            changes.push_back({modifier, KeyAction::press});
        changes.push_back({key, KeyAction::press});
        if (i % 11 == 0) {
            changes.push_back({key, KeyAction::repeat});
            changes.push_back({key, KeyAction::repeat});
        }
        changes.push_back({key, KeyAction::release});
        if (modifier != KEY_RESERVED)
            changes.push_back({modifier, KeyAction::release});
    }
    return changes;
}

// What a keyboard device sends for each change: scan code, key, end of packet.
std::vector<input_event> evdevStream()
{
    auto record = [](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        input_event event{};
        event.type = type;
        event.code = code;
        event.value = value;
        return event;
    };
    std::vector<input_event> events;
    for (const KeyChange& change : typingStream()) {
        // Evdev's key values: 1 press, 0 release, 2 auto-repeat.
        const std::int32_t value = change.action == KeyAction::press ? 1 : change.action == KeyAction::release ? 0 : 2;
        events.push_back(record(EV_MSC, MSC_SCAN, 0x70000 + change.linuxKey));
        events.push_back(record(EV_KEY, change.linuxKey, value));
        events.push_back(record(EV_SYN, SYN_REPORT, 0));
    }
    return events;
}

// The X server's raw events for the same changes; it flags no repeat, but sends another press.
std::vector<XIRawEvent> x11Stream()
{
    // The X keycodes here are the Linux codes shifted up by 8.
    constexpr int xKeycodeOffset = 8;
    std::vector<XIRawEvent> events;
    for (const KeyChange& change : typingStream()) {
        XIRawEvent event{};
        // Only a release maps to XI_RawKeyRelease, so each repeat becomes another raw press.
        event.evtype = change.action == KeyAction::release ? XI_RawKeyRelease : XI_RawKeyPress;
        event.detail = change.linuxKey + xKeycodeOffset;
        events.push_back(event);
    }
    return events;
}

// Allocations are divided over every key of every iteration. The two timing counters, being
// iteration-invariant rates inverted, report time per event and time per key rather than events or
// keys per second.
void reportPerEventAndPerKey(benchmark::State& state, std::size_t eventsPerStream, long allocations)
{
    using benchmark::Counter;
    state.counters["allocations_per_key"]
        = Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations() * keysPerStream));
    state.counters["per_event"]
        = Counter(static_cast<double>(eventsPerStream), Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["per_key"]
        = Counter(static_cast<double>(keysPerStream), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void evdevDecodeAndTranslate(benchmark::State& state)
{
    const std::vector<input_event> events = evdevStream();
    HeldModifiers modifiers;
    // The device-state callback always answers with an empty optional.
    EvdevDecoder decoder(modifiers, [] { return std::optional<DeviceKeyState>(); });
    // Taken after the stream, the modifiers and the decoder are made, so only the allocations of
    // decoding itself are counted.
    const long allocationsBefore = allocationCount();
    for (auto _ : state) {
        for (const input_event& event : events) {
            // DoNotOptimize keeps the compiler from dropping a result that nothing reads.
            std::optional<KeyDown> key = decoder.decode(event);
            benchmark::DoNotOptimize(key);
        }
    }
    reportPerEventAndPerKey(state, events.size(), allocationCount() - allocationsBefore);
}
BENCHMARK(evdevDecodeAndTranslate);

void x11DecodeAndTranslate(benchmark::State& state)
{
    const std::vector<XIRawEvent> events = x11Stream();
    HeldModifiers modifiers;
    // The keys as printed: what the X server's default keymap makes of them.
    KeyTranslator translator(modifiers, printedKeyRoles());
    // As in the evdev benchmark, setup is done before the count is taken.
    const long allocationsBefore = allocationCount();
    for (auto _ : state) {
        for (const XIRawEvent& event : events) {
            std::optional<KeyDown> key = decodeRawKeyEvent(event, translator);
            benchmark::DoNotOptimize(key);
        }
    }
    reportPerEventAndPerKey(state, events.size(), allocationCount() - allocationsBefore);
}
BENCHMARK(x11DecodeAndTranslate);

} // namespace
