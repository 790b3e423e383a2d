"""Builders shared by the scene generators (content/tools/make_environment.py and
frontend/tools/make_menu_scenes.py): the component records both write the same way.

Each returns plain dicts in the key order the scene files keep, so the generated files stay
stable. Numbers pass through `num` (a list of the values by default; the environment rounds)."""


def ui_rect(size, position=(0, 0), anchor=(0.5, 0.5), pivot=(0.5, 0.5), anchor_max=None, num=list):
    """A UIRect in canvas reference pixels, y down: anchors and pivot as fractions."""
    return {"type": "UIRect", "anchor_min": num(anchor), "anchor_max": num(anchor_max or anchor),
            "pivot": num(pivot), "size": num(size), "position": num(position)}


def text(s, size, colour, align="center"):
    return {"type": "Text", "text": s, "font_size": size, "color": colour, "align": align}


def image(colour, shape="rounded", filled=False):
    c = {"type": "Image", "color": colour, "shape": shape}
    if filled:
        c["filled"] = True
    return c


def bind(target, component, handler, arg=None):
    """A button's or slider's binding: call `handler` of `component` on the object at `target`."""
    b = {"target": target, "component": component, "handler": handler}
    if arg is not None:
        b["arg"] = arg
    return b


def panel_animation(style, starts_in_view, duration):
    return {"type": "PanelAnimation", "style": style, "duration": duration, "starts_in_view": starts_in_view}
