// Lets morlindo's tests read and drive the shell: unsafe mode opens org.gnome.Shell.Eval and
// org.gnome.Shell.Screenshot to the test, and the functions below, called through Eval as
// `morlindoTests.<function>(...)`, answer what a person sees on the top bar and in its menus. Test-only: it makes
// the shell do whatever any program on the session bus asks.
/* exported init */
const { Clutter, GLib } = imports.gi;
const Main = imports.ui.main;
const PopupMenu = imports.ui.popupMenu;

function areaOf(actor) {
    const [x, y] = actor.get_transformed_position();
    const [width, height] = actor.get_transformed_size();
    return { x: Math.round(x), y: Math.round(y), width: Math.round(width), height: Math.round(height) };
}

class Tests {
    // Whether the shell has finished starting up and shows the desktop, not the overview it starts in.
    ready() {
        return !Main.layoutManager._startingUp && !Main.overview.visible && !Main.overview.animationInProgress;
    }

    // The AppIndicator extension's items on the top bar, with their StatusNotifierItem's Id.
    panelItems() {
        return Object.entries(Main.panel.statusArea)
            .filter(([key, button]) => key.startsWith('appindicator-') && button && button._indicator)
            .map(([, button]) => ({
                id: button._indicator.id ?? '',
                shown: button.is_mapped(),
                button: areaOf(button),
                icon: button.icon ? areaOf(button.icon) : null,
                label: button._label?.text ?? '',
                labelArea: button._label ? areaOf(button._label) : null,
            }));
    }

    // The rows of the top bar's open menu, top to bottom as shown; null when no menu is open.
    openMenu() {
        const menu = Main.panel.menuManager.activeMenu;
        if (!menu || !menu.isOpen)
            return null;
        return menu._getMenuItems()
            .filter(item => item.is_mapped())
            .map(item => ({
                separator: item instanceof PopupMenu.PopupSeparatorMenuItem,
                text: item.label?.text ?? '',
                enabled: item.sensitive,
                checked: item._ornament === PopupMenu.Ornament.CHECK || item._ornament === PopupMenu.Ornament.DOT,
                area: areaOf(item),
            }));
    }

    // A click of the pointer at (x, y) on the stage, as a real pointer makes it: button 1 left, 2 middle, 3 right.
    click(x, y, button) {
        if (!this._pointer) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        }
        const now = GLib.get_monotonic_time();
        this._pointer.notify_absolute_motion(now, x, y);
        this._pointer.notify_button(now, button, Clutter.ButtonState.PRESSED);
        this._pointer.notify_button(now, button, Clutter.ButtonState.RELEASED);
    }

    // The top bar, and its clock as it reads now.
    bar() {
        const clock = Main.panel.statusArea.dateMenu._clockDisplay;
        return { area: areaOf(Main.panel), clock: clock.text, clockArea: areaOf(clock) };
    }

    // What programs need to reach the shell's displays: in a Wayland session, the Wayland socket and the X display
    // that its Xwayland serves, with the X cookie.
    displays() {
        return {
            wayland: GLib.getenv('WAYLAND_DISPLAY') ?? '',
            x11: GLib.getenv('DISPLAY') ?? '',
            xauthority: GLib.getenv('XAUTHORITY') ?? '',
        };
    }
}

class Extension {
    enable() {
        global.context.unsafe_mode = true;
        globalThis.morlindoTests = new Tests();
        // Notifications ("Logged in as a privileged user" when the tests run as root) would cover the clock.
        Main.messageTray.bannerBlocked = true;
        // The shell starts in the overview, which covers what the tests look at.
        if (Main.layoutManager._startingUp)
            this._startupId = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable() {
        if (this._startupId)
            Main.layoutManager.disconnect(this._startupId);
        Main.messageTray.bannerBlocked = false;
        delete globalThis.morlindoTests;
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
