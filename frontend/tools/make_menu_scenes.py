#!/usr/bin/env python3
"""Writes the front end's scene files: Splash.json (the launch scene), Main_Menu.json and
Level_Selection.json in content/scenes/. Run by hand after editing; the output is committed.

Layout is in canvas reference pixels (1280 x 720, y down). Every panel hangs under one Canvas;
later children draw over earlier ones.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "content", "scenes"))
# The narrowest the menus lay out, in reference pixels: an upright phone shrinks them no further.
MIN_WIDTH = 700
# The builders both scene generators share live beside the environment's generator.
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "content", "tools")))
sys.dont_write_bytecode = True  # no cache folder beside the generators
import scene_builders as sb  # noqa: E402

# --- palette --------------------------------------------------------------------------------
NIGHT = [0.043, 0.059, 0.125, 1.0]
CARD = [0.098, 0.129, 0.235, 1.0]
INK = [0.96, 0.97, 1.0, 1.0]
MUTED = [0.68, 0.74, 0.86, 1.0]
LASER = [0.36, 0.89, 1.0, 1.0]
GOLD = [1.0, 0.80, 0.22, 1.0]
ORANGE = [0.98, 0.52, 0.13, 1.0]
BLUE = [0.20, 0.45, 0.86, 1.0]
SLATE = [0.27, 0.32, 0.45, 1.0]
RED = [0.84, 0.25, 0.26, 1.0]
GREEN = [0.13, 0.68, 0.45, 1.0]
OPEN_LEVEL = [0.11, 0.66, 0.58, 1.0]
LOCK_COVER = [0.16, 0.17, 0.22, 0.96]
LOCK_METAL = [0.60, 0.63, 0.70, 1.0]
MODE_COLOURS = [[0.12, 0.60, 0.72, 1.0], [0.46, 0.33, 0.82, 1.0], [0.85, 0.33, 0.20, 1.0]]

CONTROLLER = "MenuController"
EFFECTS = "MenuAudio/Effects"
LEVEL_COUNT = 12  # the "environment" scene's levels, indices 0..11


def rect(size, position=(0, 0), anchor=(0.5, 0.5), pivot=(0.5, 0.5), anchor_max=None):
    return sb.ui_rect(size, position, anchor, pivot, anchor_max)


def stretch():
    return rect((0, 0), anchor=(0, 0), anchor_max=(1, 1))


def top(size, y, x=0):
    """Centred on (x from the middle, y from the top)."""
    return rect(size, (x, y), anchor=(0.5, 0))


def mid(size, y, x=0):
    """For what stands in the middle of a whole-screen panel: placed as top() would place it on a
    screen of the reference height (720), and held at the middle of a taller one, so an upright
    phone shows the panel's column in its middle, not under its top edge."""
    return rect(size, (x, y - 360), anchor=(0.5, 0.5))


def text(s, size, colour=INK, align="center"):
    return sb.text(s, size, colour, align)


def image(colour, shape="rounded"):
    return sb.image(colour, shape)


def node(name, *components, children=None, active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = list(components)
    if children:
        o["children"] = children
    return o


bind = sb.bind


def click_sound():
    return bind(EFFECTS, "SoundManagerGamePlay", "PlaySound", "click")


def command(word):
    return bind(CONTROLLER, "AllButtonHandlerScript", "AlllButtonHandler", word)


def button(name, layout, label, font, colour, *bindings, interactable=True, extra=(), children=None):
    on_click = [click_sound()] + list(bindings)
    comps = [layout, {"type": "Button", "color": colour, "interactable": interactable, "on_click": on_click}]
    if label is not None:
        comps.append(text(label, font))
    comps.extend(extra)
    return node(name, *comps, children=children)


def panel_animation(style, starts_in_view, duration=0.3):
    return sb.panel_animation(style, starts_in_view, duration)


def back_button(name, *bindings, extra=()):
    return button(name, rect((150, 56), (24, 20), anchor=(0, 0), pivot=(0, 0)), "BACK", 26, SLATE, *bindings,
                  extra=extra)


def canvas(*children):
    # The menus need no more than 700 reference pixels of width, so an upright phone shrinks them
    # less than the mission's HUD.
    return node("Canvas", {"type": "Canvas", "reference_size": [1280, 720], "min_size": [MIN_WIDTH, 600], "order": 0},
                children=list(children))


def backdrop():
    # A soft glow behind the middle of the screen gives the panels a little depth.
    return node("Background", stretch(), image(NIGHT, "rect"), children=[
        node("Glow", mid((700, 700), 360), image([0.20, 0.30, 0.65, 0.10], "circle")),
    ])


def dump(value, indent=0):
    """JSON with one object per line group: short values (numbers, bindings, components without
    nested objects) stay on one line so the files read as a tree."""
    flat = json.dumps(value, ensure_ascii=False)
    if len(flat) <= 130 or not isinstance(value, (dict, list)):
        return flat
    pad, inner = "  " * indent, "  " * (indent + 1)
    if isinstance(value, list):
        return "[\n" + ",\n".join(inner + dump(v, indent + 1) for v in value) + "\n" + pad + "]"
    items = [inner + json.dumps(k) + ": " + dump(v, indent + 1) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def write(name, header, objects):
    path = os.path.join(OUT, name + ".json")
    body = dump({"objects": objects})
    with open(path, "w", encoding="utf-8") as f:
        f.write("// " + header + "\n// Generated by frontend/tools/make_menu_scenes.py: edit that, then run it.\n")
        f.write(body + "\n")
    print("wrote", os.path.relpath(path))


# --- Splash ---------------------------------------------------------------------------------

def splash():
    return [
        node("Splash", {"type": "Splash"}),
        canvas(
            backdrop(),
            node("TitleCard", stretch(), children=[
                node("Title", mid((1000, 130), 290), text("LASERWING", 110, LASER)),
                node("Beam", mid((620, 6), 365), image(LASER, "rect")),
                node("Tagline", mid((1000, 44), 410), text("Fly the rings. Hunt the drones.", 30, MUTED)),
                node("Hint", mid((1000, 30), 660), text("Loading the hangar\u2026", 22, MUTED)),
            ]),
        ),
    ]


# --- Main_Menu ------------------------------------------------------------------------------

def main_menu_panel():
    return node("MainMenuPanel", stretch(), children=[
        node("Title", mid((1000, 120), 140), text("LASERWING", 100, LASER)),
        node("Beam", mid((560, 5), 205), image(LASER, "rect")),
        node("Tagline", mid((1000, 40), 240), text("Fly the rings. Hunt the drones.", 28, MUTED)),
        button("Play", mid((380, 86), 335), "PLAY", 44, ORANGE, command("play")),
        button("Stages", mid((380, 62), 425), "LEVELS", 30, BLUE, command("stages")),
        button("Settings", mid((380, 62), 497), "SETTINGS", 30, BLUE, command("settings")),
        button("Exit", mid((380, 62), 569), "EXIT", 30, RED, command("exit")),
        button("QuickPlay", rect((210, 48), (-24, -24), anchor=(1, 1), pivot=(1, 1)), "QUICK PLAY", 20, SLATE,
               bind(CONTROLLER, "Main_menu", "PlayGame")),
        # Rating and more games lead nowhere in this game: only the privacy note stays, as an
        # about panel that says what the game keeps.
        button("PrivacyPolicy", rect((210, 48), (24, -24), anchor=(0, 1), pivot=(0, 1)), "ABOUT & PRIVACY", 18, SLATE,
               command("PrivacyPolicy"), bind("Canvas/AboutPanel", "PanelSwitch", "Switch")),
    ])


def about_panel():
    lines = ["Your progress, best times and settings", "stay on this device. Laserwing collects",
             "nothing: no accounts, no ads, no", "tracking, and it sends nothing anywhere."]
    close = bind("Canvas/AboutPanel/Card/Close", "PanelSwitch", "Switch")
    return node("AboutPanel", stretch(), {"type": "PanelSwitch", "show": ["Canvas/AboutPanel"]}, active=False,
                children=[
                    # A tap beside the card closes it too.
                    node("Dim", stretch(), {"type": "Button", "color": [0.0, 0.0, 0.0, 0.62], "on_click": [close]}),
                    node("Card", rect((660, 400)), image(CARD), children=[
                        node("Title", top((620, 60), 60), text("ABOUT LASERWING", 42)),
                    ] + [node("Line%d" % k, top((640, 36), 130 + 40 * k), text(line, 26, MUTED))
                         for k, line in enumerate(lines)] + [
                        button("Close", top((260, 64), 340), "CLOSE", 30, BLUE, close,
                               extra=[{"type": "PanelSwitch", "hide": ["Canvas/AboutPanel"]}]),
                    ]),
                ])


def notice(y):
    """A line that says why a tap did nothing; shown for a moment over the hint below the grid."""
    return node("Notice", mid((660, 44), y), image([0.55, 0.16, 0.16, 0.95]), text("", 24),
                {"type": "FlashNotice", "seconds": 2.5}, active=False)


def glow(name, layout):
    # Drawn just behind a card or tile, larger than it: the chosen one stands out.
    return node(name, layout, image([1.0, 0.86, 0.3, 1.0]), active=False)


def mode_glow(index, x):
    return glow("Mode%dGlow" % (index + 1), mid((234, 234), 345, x))


def mode_card(index, x):
    number = index + 1
    names = ["CADET", "PILOT", "ACE"]
    return button("Mode%d" % number, mid((210, 210), 345, x), None, 0, MODE_COLOURS[index],
                  bind(CONTROLLER, "AllButtonHandlerScript", "ModeSelection", number), children=[
                      node("Name", rect((196, 60), (0, 60), anchor=(0.5, 0)), text("MODE %d" % number, 40)),
                      node("Rank", rect((196, 40), (0, 125), anchor=(0.5, 0)), text(names[index], 28, GOLD)),
                      node("Note", rect((196, 30), (0, 172), anchor=(0.5, 0)), text("own progress", 18, INK)),
                  ])


def mode_panel():
    highlight = {"type": "SelectionHighlight", "items": ["Canvas/ModePanel/Mode%dGlow" % (i + 1) for i in range(3)],
                 "key": "Mode", "first_value": 1, "armed_by": "Canvas/ModePanel/ModeNextButton"}
    return node("ModePanel", stretch(), highlight, active=False, children=[
        node("Title", mid((1000, 70), 110), text("CHOOSE A MODE", 56)),
        node("Hint", mid((680, 34), 165), text("Each mode opens its levels on its own.", 24, MUTED)),
        mode_glow(0, -226), mode_card(0, -226), mode_glow(1, 0), mode_card(1, 0), mode_glow(2, 226), mode_card(2, 226),
        button("ModeNextButton", mid((320, 76), 560), "NEXT", 36, GREEN,
               bind(CONTROLLER, "AllButtonHandlerScript", "GoToLevelSelection"),
               interactable=False, extra=[panel_animation("scale", False, 0.25)]),
        back_button("ModeBack", command("modeback"), extra=[panel_animation("fade", True, 0.25)]),
    ])


def locked_cover(panel, why):
    """Over a button that cannot act yet: a tap lands here and the panel's notice says why."""
    return node("LockedCover", stretch(), {"type": "Button", "color": [0, 0, 0, 0], "on_click": [
        click_sound(), bind(panel + "/Notice", "FlashNotice", "Show", why)]})


def lock_icon(index):
    # A padlock from three shapes: the shackle ring (a disc with a hole), then the body over it.
    # Tapped, it says what opens it.
    why = "Finish Level %d to open Level %d." % (index, index + 1)
    return node("Lock", stretch(), {"type": "Button", "color": LOCK_COVER, "on_click": [
        click_sound(), bind("Canvas/LevelSelection/Notice", "FlashNotice", "Show", why)]}, children=[
        node("Shackle", rect((44, 44), (0, -20)), image(LOCK_METAL, "circle")),
        node("Hole", rect((24, 24), (0, -20)), image(LOCK_COVER, "circle")),
        node("Body", rect((62, 46), (0, 10)), image(LOCK_METAL)),
        node("Keyhole", rect((10, 16), (0, 10)), image(LOCK_COVER, "rect")),
        node("Caption", rect((96, 24), (0, 48)), text("LOCKED", 16, LOCK_METAL)),
    ])


# Cards, tiles and their glows stay inside the canvas's minimum layout width, so an upright phone,
# which shrinks the canvas only down to that width, shows every one whole.
def tile_place(index):
    col, row = index % 6, index // 6
    return -280 + col * 112, 300 + row * 160


def level_glow(index):
    x, y = tile_place(index)
    return glow("Level%02dGlow" % (index + 1), mid((114, 152), y, x))


def level_button(index):
    x, y = tile_place(index)
    record = node("Record", rect((96, 30), (0, -6), anchor=(0.5, 1), pivot=(0.5, 1)), text("", 24, GOLD),
                  active=False)
    done = node("Done", rect((34, 34), (-6, 6), anchor=(1, 0), pivot=(1, 0)), image(GREEN, "circle"),
                text("\u2713", 24), active=False)
    return button("Level%02d" % (index + 1), mid((100, 136), y, x), str(index + 1), 52, OPEN_LEVEL,
                  bind(CONTROLLER, "AllButtonHandlerScript", "stagelocker", index),
                  interactable=False, children=[record, done, lock_icon(index)])


PICK_HINT = "Pick an open level, then press PLAY."


def level_paths(prefix):
    return ["%s/Level%02d" % (prefix, i + 1) for i in range(LEVEL_COUNT)]


def level_list():
    grid = "Canvas/LevelSelection/Grid"
    tiles = []
    for i in range(LEVEL_COUNT):
        tiles += [level_glow(i), level_button(i)]
    return node("LevelSelection", stretch(),
                {"type": "LevelSelectionScript", "LevelButton": level_paths(grid),
                 "LockArray": [p + "/Lock" for p in level_paths(grid)], "ModeSelectionPanel": "Canvas/ModePanel"},
                {"type": "LevelRecords", "tiles": level_paths(grid)},
                {"type": "SelectionHighlight", "items": ["%s/Level%02dGlow" % (grid, i + 1) for i in range(LEVEL_COUNT)],
                 "key": "CurrentLevel", "first_value": 0, "armed_by": "Canvas/LevelSelection/PlayButton",
                 "label": "Canvas/LevelSelection/PickHint", "idle_text": PICK_HINT,
                 "chosen_text": "Level {n} is picked: press PLAY."},
                active=False, children=[
                    node("Title", mid((1000, 70), 100), text("CHOOSE A LEVEL", 56)),
                    node("Hint", mid((680, 34), 155), text("Finish the newest green level to open the next.", 22, MUTED)),
                    node("Grid", stretch(), children=tiles),
                    node("PickHint", mid((1000, 30), 565), text(PICK_HINT, 22, MUTED)),
                    button("PlayButton", mid((320, 78), 630), "PLAY", 40, ORANGE,
                           bind(CONTROLLER, "AllButtonHandlerScript", "LoadGamePlay"), interactable=False,
                           extra=[{"type": "CoverWhileLocked", "button": "Canvas/LevelSelection/PlayButton",
                                   "cover": "Canvas/LevelSelection/PlayButton/LockedCover"}],
                           children=[locked_cover("Canvas/LevelSelection", "Pick an open level first.")]),
                    back_button("BackToModes", command("backtomode")),
                    # Straight back to the main menu: through the mode panel's own way back.
                    button("BackToMenu", rect((150, 56), (190, 20), anchor=(0, 0), pivot=(0, 0)), "MENU", 26, SLATE,
                           command("backtomode"), command("modeback")),
                    notice(560),
                ])


def slider_row(name, label, y, handler_component, handler):
    return node(name + "Row", rect((600, 60), (0, y), anchor=(0.5, 0)), children=[
        node("Label", rect((230, 50), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text(label, 28, INK, "left")),
        node("Slider", rect((350, 36), (0, 0), anchor=(1, 0.5), pivot=(1, 0.5)),
             {"type": "Slider", "min": 0, "max": 1, "value": 1,
              "on_change": [bind("MenuAudio", handler_component, handler)]}),
    ])


def settings_panel():
    # Active from the start but out of view: "settings" slides it in, "back" slides it out.
    return node("SettingPanel", stretch(), panel_animation("slide", False, 0.35),
                {"type": "LookSettings", "sensitivity_slider": "Canvas/SettingPanel/Card/LookRow/Slider",
                 "invert_label": "Canvas/SettingPanel/Card/Invert"},
                {"type": "GhostSetting", "label": "Canvas/SettingPanel/Card/Ghost"}, children=[
        node("Backdrop", stretch(), image(NIGHT, "rect")),
        node("Card", rect((660, 600)), image(CARD), children=[
            node("Title", top((620, 64), 50), text("SETTINGS", 48)),
            slider_row("Music", "Music", 130, "audiomanager", "UpdateSound"),
            slider_row("Effects", "Effects", 200, "audiomanager", "UpdateSound"),
            slider_row("Master", "Master volume", 270, "SoundManager", "ChangeVolume"),
            # The player's look speed and invert-Y, kept by LookSettings on the panel.
            node("LookRow", rect((600, 60), (0, 340), anchor=(0.5, 0)), children=[
                node("Label", rect((230, 50), (0, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text("Look speed", 28, INK, "left")),
                node("Slider", rect((350, 36), (0, 0), anchor=(1, 0.5), pivot=(1, 0.5)),
                     {"type": "Slider", "min": 0.25, "max": 3.0, "value": 1.0,
                      "on_change": [bind("Canvas/SettingPanel", "LookSettings", "SetSensitivity")]}),
            ]),
            button("Invert", top((280, 58), 420, -150), "Invert Y: Off", 26, BLUE,
                   bind("Canvas/SettingPanel", "LookSettings", "ToggleInvertY")),
            # The best run's ghost on ring courses, beside it.
            button("Ghost", top((280, 58), 420, 150), "Ghost: On", 26, BLUE,
                   bind("Canvas/SettingPanel", "GhostSetting", "ToggleGhost")),
            # Closing the panel also saves the two menu volumes, not only a loss of focus.
            button("Back", top((280, 66), 510), "BACK", 30, BLUE, command("back"),
                   bind("MenuAudio", "audiomanager", "SaveSoundSettings")),
        ]),
    ])


def exit_panel():
    return node("exitPanel", stretch(), panel_animation("scale", False, 0.25), active=False, children=[
        node("Dim", stretch(), image([0.0, 0.0, 0.0, 0.62], "rect")),
        node("Dialog", rect((580, 300)), image(CARD), children=[
            node("Question", top((540, 60), 70), text("Leave Laserwing?", 42)),
            node("Note", top((540, 34), 122), text("Your progress is saved.", 24, MUTED)),
            button("Yes", rect((220, 70), (-130, 90)), "YES", 32, RED,
                   bind(CONTROLLER, "AllButtonHandlerScript", "Quit")),
            button("No", rect((220, 70), (130, 90)), "NO", 32, BLUE, command("backtomain")),
        ]),
    ])


def coin_bar():
    return node("CoinBar", rect((210, 56), (-24, 20), anchor=(1, 0), pivot=(1, 0)), image(CARD), children=[
        node("CoinIcon", rect((36, 36), (14, 0), anchor=(0, 0.5), pivot=(0, 0.5)), image(GOLD, "circle")),
        node("CoinMark", rect((36, 36), (14, 0), anchor=(0, 0.5), pivot=(0, 0.5)),
             text("C", 22, [0.55, 0.38, 0.05, 1.0])),
        node("Cash", rect((140, 44), (62, 0), anchor=(0, 0.5), pivot=(0, 0.5)), text("0", 32, GOLD, "left")),
    ])


def loading_panel():
    return node("LoadingPanel", stretch(), active=False, children=[
        node("Cover", stretch(), image(NIGHT, "rect")),
        node("Label", rect((800, 70), (0, -20)), text("LOADING\u2026", 54, LASER)),
        node("Note", rect((800, 40), (0, 45)), text("Get ready, pilot.", 26, MUTED)),
    ])


def main_menu():
    fields = {"type": "AllButtonHandlerScript",
              "MainMenuPanel": "Canvas/MainMenuPanel", "ModePanel": "Canvas/ModePanel",
              "LevelSelection": "Canvas/LevelSelection", "settingPanel": "Canvas/SettingPanel",
              "exitPanel": "Canvas/exitPanel", "back": "Canvas/ModePanel/ModeBack",
              "ModeNextButton": "Canvas/ModePanel/ModeNextButton",
              "PlayButton": "Canvas/LevelSelection/PlayButton", "LoadingPanel": "Canvas/LoadingPanel",
              "Cash": "Canvas/CoinBar/Cash"}
    card = "Canvas/SettingPanel/Card/"
    # On an object active at start, so a fresh install's default volumes are written as soon as
    # the menu first runs, not when the settings panel is first opened.
    audio = node("MenuAudio",
                 {"type": "audiomanager", "backgroundSlider": card + "MusicRow/Slider",
                  "soundEffectsSlider": card + "EffectsRow/Slider", "backgroundAudio": "MenuAudio/Music",
                  "soundEffectsAudio": [EFFECTS]},
                 {"type": "SoundManager", "volumeSlider": card + "MasterRow/Slider"},
                 children=[
                     node("Music", {"type": "AudioSource", "clip": "music_menu", "loop": True, "play_on_start": True}),
                     node("Effects", {"type": "AudioSource", "clip": "click"}, {"type": "SoundManagerGamePlay"}),
                 ])
    return [
        node(CONTROLLER, fields, {"type": "Main_menu"}),
        audio,
        canvas(backdrop(), main_menu_panel(), mode_panel(), level_list(), settings_panel(), coin_bar(),
               exit_panel(), about_panel(), loading_panel()),
    ]


# --- Level_Selection ------------------------------------------------------------------------

def level_screen():
    return [
        node("LevelScreen", {"type": "Levels"}, {"type": "Main_menu"}, {"type": "SceneLink", "scene": "Main_Menu"}),
        # The player's saved volumes, applied as the mission applies them.
        node("MenuAudio", {"type": "audiomanagerScences", "backgroundAudio": "MenuAudio/Music",
                           "soundEffectsAudio": EFFECTS}, children=[
            node("Music", {"type": "AudioSource", "clip": "music_menu", "loop": True, "play_on_start": True}),
            node("Effects", {"type": "AudioSource", "clip": "click"}, {"type": "SoundManagerGamePlay"}),
        ]),
        canvas(
            backdrop(),
            node("Title", mid((1000, 80), 150), text("QUICK PLAY", 64, LASER)),
            node("Hint", mid((680, 36), 215), text("Straight back into the level you picked last.", 24, MUTED)),
            button("Continue", mid((420, 96), 360), "CONTINUE", 46, ORANGE,
                   bind("LevelScreen", "Levels", "LevelSelection", 1)),
            button("QuitGame", mid((300, 62), 480), "QUIT GAME", 28, RED, bind("LevelScreen", "Main_menu", "QuitGame")),
            button("Back", rect((150, 56), (24, 20), anchor=(0, 0), pivot=(0, 0)), "BACK", 26, SLATE,
                   bind("LevelScreen", "SceneLink", "Load")),
        ),
    ]


def main():
    if not os.path.isdir(OUT):
        sys.exit("make_menu_scenes: no folder " + OUT)
    write("Splash", "The launch scene: the title card, then the main menu after two seconds.", splash())
    write("Main_Menu", "The main menu: panels for modes, levels, settings and exit, the coin balance.", main_menu())
    write("Level_Selection", "The quick-play screen: continue the last chosen level, or quit.", level_screen())


if __name__ == "__main__":
    main()
