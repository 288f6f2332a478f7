// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopWindow.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/iOS/DesktopGameControllers.h"
#include "Platform/iOS/DesktopKeys.h"
#include "Platform/iOS/DesktopSdl.h"
#include "Platform/iOS/KeyboardDelegate.h"

namespace
{
// The mouse is finger 0; touch-screen fingers are numbered from 1 in the order they first touch.
constexpr int32_t kDesktopMouseFingerId = 0;

// A variable that is set but empty counts as not set.
bool IsEnvironmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The device orientations a rotation key steps through, clockwise: portrait, landscape right, upside down,
// landscape left (the platform's numbers 1, 4, 2, 3).
constexpr int32_t kClockwiseOrientations[] = {1, 4, 2, 3};
} // namespace

// Pins every shared library loaded at this moment, so that a later dlclose, such as one made by
// SDL or a graphics driver on shutdown, cannot unmap it. Libraries loaded afterwards are not
// covered until the next call.
void KeepLoadedModulesResident()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int
        {
            // The main program is listed with an empty name and needs no pinning. Names are copied
            // because they are used after the iteration ends.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Opened again outside the iteration; the handles are never closed, and no-delete outlives every dlclose.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Looks at the environment only and contacts no server; a server that is named but does not answer
// is caught in Open, after SDL has started.
bool DesktopWindow::IsDisplayAvailable()
{
    return IsEnvironmentSet("DISPLAY") || IsEnvironmentSet("WAYLAND_DISPLAY");
}

DesktopWindow::~DesktopWindow()
{
    Close();
}

// Goes from cheap checks to costly steps: load SDL, check for a display, set hints, start the
// subsystems, then create the window. On failure m_Window stays null and any subsystem already
// started is stopped again, so Open can be called once more. The settings and the screen size are
// stored even when it fails.
bool DesktopWindow::Open(const DesktopWindowSettings& settings, std::string& error)
{
    // An open window is kept as it is, and the new settings are not applied.
    if (m_Window != nullptr)
        return true;
    m_Settings = settings;
    SetScreenPixelSize(settings.pixelWidth, settings.pixelHeight);
    // SDL is loaded with the first window.
    if (!LoadDesktopSdl(error))
        return false;
    // Without a display server SDL would fall back to drivers that show nothing; one named by SDL_VIDEODRIVER (a
    // console's, or the tests' offscreen one) is the user's choice.
    if (!IsDisplayAvailable() && Sdl().SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr)
    {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // The OpenGL ES context comes through EGL on X11 as well, the same library the engine's loader opens.
    Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The player's lifecycle, not SDL, decides what happens when the window loses focus.
    Sdl().SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL can make mouse events out of touches and touches out of mouse events. Both are turned
    // off, or one contact would be reported twice, under the mouse's finger id and under a touch
    // id.
    Sdl().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    Sdl().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
    {
        error = std::string("cannot start the display: ") + Sdl().SDL_GetError();
        return false;
    }
    // A display server that does not answer makes SDL fall back to its offscreen driver, which shows nothing.
    const char* driver = Sdl().SDL_GetCurrentVideoDriver();
    // The driver is only known after SDL_InitSubSystem, so this check cannot move up. A driver
    // chosen through the hint is accepted, even the offscreen one.
    if (Sdl().SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr && (driver == nullptr || std::strcmp(driver, "offscreen") == 0))
    {
        error = "cannot reach the display server (DISPLAY or WAYLAND_DISPLAY names none that answers)";
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        return false;
    }
    // The screen's size in points, scaled down (never up) to fit the desktop's usable area.
    double scale = 1.0;
    SDL_Rect usable;
    // If the bounds cannot be read, the scale stays 1. For example, 400 x 800 points on a usable
    // area of 1920 x 600 give min(1, 4.8, 0.75) = 0.75 and a window of 300 x 600.
    if (Sdl().SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        scale = std::min({1.0, usable.w / settings.pointWidth, usable.h / settings.pointHeight});
    // A window needs at least one unit each way, whatever the rounding gives.
    const int width = std::max(1, static_cast<int>(std::lround(settings.pointWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(settings.pointHeight * scale)));
    // With high DPI allowed, the drawable can have more pixels than the window has units. Mouse
    // positions are in window units, which is why WindowPointToScreen works from the window size.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // SDL reads these attributes when it creates the window, so they must be set before
    // SDL_CreateWindow.
    if (settings.openGLES)
    {
        Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        Sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        Sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        Sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        Sdl().SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        Sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Sdl().SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        flags |= SDL_WINDOW_OPENGL;
    }
    if (settings.vulkan)
        flags |= SDL_WINDOW_VULKAN;
    m_Window = Sdl().SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (m_Window == nullptr)
    {
        error = std::string("cannot open the window: ") + Sdl().SDL_GetError();
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        return false;
    }
    // Done after the window exists, because creating it is what brings in the video driver's and
    // the graphics libraries.
    KeepLoadedModulesResident();
    // The starting shape is the reference for later resizes; a square window counts as portrait.
    m_WindowLandscape = width > height;
    m_Orientation = 0;
    // The window starts as active and in the foreground without sending events for it, so the
    // first lifecycle event is one that leaves this state.
    m_Active = true;
    m_Background = false;
    m_MouseDown = false;
    // Touches left over from an earlier window must not reach the new one.
    m_DeferredEnds.clear();
    m_Fingers.clear();
    m_NextFingerId = 1;
    return true;
}

// Does nothing without a window, so calling it twice, or once before the destructor, is harmless.
// Controllers are closed first because their handles belong to the subsystem that is stopped last.
void DesktopWindow::Close()
{
    if (m_Window == nullptr)
        return;
    CloseDesktopGameControllers();
    Sdl().SDL_DestroyWindow(m_Window);
    m_Window = nullptr;
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void DesktopWindow::SetScreenPixelSize(int width, int height)
{
    // Width goes in the upper 32 bits and height in the lower, so one atomic store changes both
    // and a reader on another thread cannot see a new width with an old height. A size that is not
    // positive is ignored and the previous one stays.
    if (width > 0 && height > 0)
        m_ScreenPixels.store(static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height), std::memory_order_relaxed);
}

void DesktopWindow::GetScreenPixelSize(int* width, int* height) const
{
    // A single load, so both halves come from the same store. Relaxed order is enough because no
    // other data depends on this value.
    const uint64_t pixels = m_ScreenPixels.load(std::memory_order_relaxed);
    *width = static_cast<int>(pixels >> 32);
    *height = static_cast<int>(pixels & 0xFFFFFFFFu);
}

// Fits the screen into the drawable with its proportions kept and centres it, leaving bars on the
// sides with room to spare. The result is left, top, width and height. A screen of 1000 x 2000 in
// a drawable of 800 x 800 gives the scale 0.4 and the rectangle 200, 0, 400, 800.
void DesktopWindow::GetContentRect(int drawableWidth, int drawableHeight, int outRect[4]) const
{
    int screenWidth = 0;
    int screenHeight = 0;
    GetScreenPixelSize(&screenWidth, &screenHeight);
    // The smaller ratio makes both sides fit; the larger would push one side past the drawable.
    const double scale =
        std::min(static_cast<double>(drawableWidth) / screenWidth, static_cast<double>(drawableHeight) / screenHeight);
    const int width = static_cast<int>(std::lround(screenWidth * scale));
    const int height = static_cast<int>(std::lround(screenHeight * scale));
    outRect[0] = (drawableWidth - width) / 2;
    outRect[1] = (drawableHeight - height) / 2;
    outRect[2] = width;
    outRect[3] = height;
}

// Undoes GetContentRect's placement, going from window units to screen pixels. With a 1000 x 2000
// screen in an 800 x 800 window, the point (300, 400) becomes (250, 1000).
bool DesktopWindow::WindowPointToScreen(float x, float y, float* outX, float* outY) const
{
    if (m_Window == nullptr)
        return false;
    int width = 0;
    int height = 0;
    Sdl().SDL_GetWindowSize(m_Window, &width, &height);
    if (width <= 0 || height <= 0)
        return false;
    int rect[4];
    GetContentRect(width, height, rect);
    if (rect[2] <= 0 || rect[3] <= 0)
        return false;
    int screenWidth = 0;
    int screenHeight = 0;
    GetScreenPixelSize(&screenWidth, &screenHeight);
    *outX = (x - rect[0]) * static_cast<float>(screenWidth) / rect[2];
    *outY = (y - rect[1]) * static_cast<float>(screenHeight) / rect[3];
    // The outputs are written even when the point is off the picture, so a drag that leaves it
    // still has a position; false only says that it is outside. The right and bottom edges are
    // exclusive.
    return *outX >= 0.0f && *outY >= 0.0f && *outX < screenWidth && *outY < screenHeight;
}

void DesktopWindow::AddLifecycleEvent(int32_t kind, DesktopInput& out)
{
    PlatformEvent event{};
    event.kind = kind;
    out.platformEvents.push_back(event);
}

// Every touch passes through here, so that no finger begins and ends within one poll. An end or
// cancel for a finger in m_BeganThisPoll is held back in m_DeferredEnds, and the next Poll
// delivers it first.
void DesktopWindow::AddTouch(int32_t fingerId, float x, float y, int32_t phase, DesktopInput& out)
{
    TapEvent touch{0, fingerId, x, y, phase};
    if (phase == kTapBegan)
        m_BeganThisPoll.push_back(fingerId);
    else if ((phase == kTapEnded || phase == kTapCancelled) &&
             std::find(m_BeganThisPoll.begin(), m_BeganThisPoll.end(), fingerId) != m_BeganThisPoll.end())
    {
        // A click shorter than a frame: the frame still sees the finger down, and the next one sees it lift.
        m_DeferredEnds.push_back(touch);
        return;
    }
    out.touches.push_back(touch);
}

// Maps SDL's pair of touch device and finger to a small id. Only a touch that lands passes
// `create`; the others get -1 when the finger is not being tracked.
int32_t DesktopWindow::FingerIdOf(int64_t touchId, int64_t fingerId, bool create)
{
    for (const Finger& finger : m_Fingers)
        if (finger.touchId == touchId && finger.fingerId == fingerId)
            return finger.id;
    if (!create)
        return -1;
    // Numbers only go up while the window is open, so a new contact never takes the id of one
    // whose end is still deferred.
    m_Fingers.push_back({touchId, fingerId, m_NextFingerId++});
    return m_Fingers.back().id;
}

// Keeps the lifecycle events in a valid order whatever SDL sends. m_Active and m_Background record
// what has already been reported, so a repeated window event adds nothing.
void DesktopWindow::HandleWindowEvent(int event, DesktopInput& out)
{
    switch (event)
    {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (m_Active && !m_Background)
        {
            AddLifecycleEvent(kPlatformResignActive, out);
            m_Active = false;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Focus that returns while the window is still minimised is ignored;
        // SDL_WINDOWEVENT_RESTORED then reports foreground and active together, in that order.
        if (!m_Active && !m_Background)
        {
            AddLifecycleEvent(kPlatformBecomeActive, out);
            m_Active = true;
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Minimising may come before or after the loss of focus. If focus went first, resigning
        // was already reported and only the move to the background is added.
        if (m_Active)
            AddLifecycleEvent(kPlatformResignActive, out);
        if (!m_Background)
            AddLifecycleEvent(kPlatformEnterBackground, out);
        m_Active = false;
        m_Background = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL also sends this when a maximised window returns to normal size, which must not count
        // as coming back from the background.
        if (m_Background)
        {
            AddLifecycleEvent(kPlatformEnterForeground, out);
            AddLifecycleEvent(kPlatformBecomeActive, out);
            m_Background = false;
            m_Active = true;
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        // A window turned wider than tall is the device turned to landscape, and back.
        int width = 0;
        int height = 0;
        Sdl().SDL_GetWindowSize(m_Window, &width, &height);
        // A drag resizes many times: only a change of shape turns the device.
        const bool landscape = width > height;
        if (landscape != m_WindowLandscape)
        {
            m_WindowLandscape = landscape;
            m_Orientation = landscape ? 3 : 0; // landscape left or portrait in the rotation keys' order
            PlatformEvent rotation{};
            rotation.kind = kPlatformDeviceOrientation;
            rotation.numbers[0] = kClockwiseOrientations[m_Orientation];
            out.platformEvents.push_back(rotation);
        }
        break;
    }
    default:
        break;
    }
}

// Empties SDL's event queue into `out`. Platform events and keys start afresh, while touches are
// appended to what the caller left there.
void DesktopWindow::Poll(bool keyboardShown, DesktopInput& out)
{
    out.platformEvents.clear();
    out.keys.clear();
    // Ends held back by the last poll go in ahead of new events, so a finger lifts before it can
    // begin again. They are delivered even when the window has since closed.
    out.touches.insert(out.touches.end(), m_DeferredEnds.begin(), m_DeferredEnds.end());
    m_DeferredEnds.clear();
    // Cleared only after the deferred ends went straight into the list; from here it records the
    // touches that begin in this poll.
    m_BeganThisPoll.clear();
    if (m_Window == nullptr)
        return;
    SDL_Event event;
    while (Sdl().SDL_PollEvent(&event) != 0)
    {
        switch (event.type)
        {
        case SDL_QUIT:
            // Closing the window ends the application the way the platform ends one: it resigns, goes to the
            // background, then terminates.
            if (m_Active && !m_Background)
                AddLifecycleEvent(kPlatformResignActive, out);
            if (!m_Background)
                AddLifecycleEvent(kPlatformEnterBackground, out);
            AddLifecycleEvent(kPlatformTerminate, out);
            // With the state set as after minimising, later focus events add nothing and another
            // quit adds only the terminate event.
            m_Active = false;
            m_Background = true;
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window.event, out);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        {
            if (event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID : event.button.which == SDL_TOUCH_MOUSEID)
                break; // a touch screen's own events arrive as finger events
            const bool motion = event.type == SDL_MOUSEMOTION;
            if (!motion && event.button.button != SDL_BUTTON_LEFT)
                break;
            const float windowX = static_cast<float>(motion ? event.motion.x : event.button.x);
            const float windowY = static_cast<float>(motion ? event.motion.y : event.button.y);
            float x = 0.0f;
            float y = 0.0f;
            const bool inside = WindowPointToScreen(windowX, windowY, &x, &y);
            // A press must start on the picture, but once m_MouseDown is set, moves and the
            // release are reported wherever the pointer is. Otherwise a drag released over the
            // bars would leave the finger down.
            if (event.type == SDL_MOUSEBUTTONDOWN && inside && !m_MouseDown)
            {
                m_MouseDown = true;
                AddTouch(kDesktopMouseFingerId, x, y, kTapBegan, out);
            }
            else if (motion && m_MouseDown)
                AddTouch(kDesktopMouseFingerId, x, y, kTapMoved, out);
            else if (event.type == SDL_MOUSEBUTTONUP && m_MouseDown)
            {
                m_MouseDown = false;
                AddTouch(kDesktopMouseFingerId, x, y, kTapEnded, out);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            // Finger positions are normalised to the window.
            int width = 0;
            int height = 0;
            Sdl().SDL_GetWindowSize(m_Window, &width, &height);
            float x = 0.0f;
            float y = 0.0f;
            // SDL gives 0 to 1 across the window, so 0.5 in a window 800 wide is 400 before the
            // bars are taken off.
            const bool inside = WindowPointToScreen(event.tfinger.x * width, event.tfinger.y * height, &x, &y);
            const bool down = event.type == SDL_FINGERDOWN;
            // A finger that lands on the black bars beside the picture touches nothing, as the mouse does there.
            const int32_t id = FingerIdOf(event.tfinger.touchId, event.tfinger.fingerId, down && inside);
            // Also drops the moves and the lift of a finger that landed on the bars, even if it
            // later slides onto the picture.
            if (id < 0)
                break;
            if (event.type == SDL_FINGERUP)
            {
                AddTouch(id, x, y, kTapEnded, out);
                // The entry goes even if AddTouch deferred the end, since the stored touch carries
                // its own copy of the id. The same SDL finger gets a new number when it lands
                // again.
                m_Fingers.erase(std::remove_if(m_Fingers.begin(), m_Fingers.end(), [id](const Finger& f) { return f.id == id; }),
                                m_Fingers.end());
            }
            else
                AddTouch(id, x, y, down ? kTapBegan : kTapMoved, out);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            const bool pressed = event.type == SDL_KEYDOWN;
            const SDL_Keycode symbol = event.key.keysym.sym;
            // Handled before the keyboard and key list, and the break keeps the arrow press from
            // also reaching the engine as a key.
            if (pressed && (event.key.keysym.mod & KMOD_CTRL) != 0 && (symbol == SDLK_LEFT || symbol == SDLK_RIGHT))
            {
                // The rotation keys turn the device a quarter turn, anticlockwise or clockwise.
                m_Orientation = (m_Orientation + (symbol == SDLK_RIGHT ? 1 : 3)) % 4;
                PlatformEvent rotation{};
                rotation.kind = kPlatformDeviceOrientation;
                rotation.numbers[0] = kClockwiseOrientations[m_Orientation];
                out.platformEvents.push_back(rotation);
                break;
            }
            // These presses still continue to the key list below, so the engine sees the key as
            // well as the keyboard event.
            if (keyboardShown && pressed)
            {
                // The on-screen keyboard's own keys: done, cancel, and deleting backwards.
                if (symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER || symbol == SDLK_ESCAPE)
                {
                    PlatformEvent key{};
                    key.kind = symbol == SDLK_ESCAPE ? kPlatformKeyboardCancel : kPlatformKeyboardDone;
                    out.platformEvents.push_back(key);
                }
                else if (symbol == SDLK_BACKSPACE)
                {
                    int location = 0;
                    int length = 0;
                    OnScreenKeyboardGetSelection(&location, &length);
                    // The event names a start and a length to replace, and its text stays empty. A
                    // selection of 3 at 2 gives (2, 3), a bare caret at 5 gives (4, 1), and a
                    // caret at 0 has nothing before it, so no event is sent.
                    if (length > 0 || location > 0)
                    {
                        PlatformEvent erase{};
                        erase.kind = kPlatformKeyboardReplace;
                        erase.numbers[0] = length > 0 ? location : location - 1;
                        erase.numbers[1] = length > 0 ? length : 1;
                        out.platformEvents.push_back(erase);
                    }
                }
            }
            const int32_t code = DesktopKeyCode(symbol);
            // Repeats from a held key are left out, so the engine gets one press and one release.
            // The text keyboard above does act on them, which lets a held backspace keep deleting.
            if (code != 0 && event.key.repeat == 0)
                out.keys.push_back({code, pressed});
            break;
        }
        case SDL_TEXTINPUT:
            // Characters come from SDL's text event instead of the key symbol, so the keyboard
            // layout and shift are already applied.
            if (keyboardShown)
            {
                PlatformEvent typed{};
                typed.kind = kPlatformKeyboardType;
                typed.text = event.text.text;
                out.platformEvents.push_back(typed);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            HandleDesktopGameControllerEvent(event);
            break;
        default:
            break;
        }
    }
}
