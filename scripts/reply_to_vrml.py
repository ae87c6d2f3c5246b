#!/usr/bin/env python3
"""Turns one program reply into a VRML 2.0 scene that a VRML viewer draws.

    reply_to_vrml.py REPLY OUT.wrl

REPLY is the whole reply of a program, CGI header included. A JVX document's
face, line and point sets become IndexedFaceSet, IndexedLineSet and small
spheres; an OOGL reply (the version-0 form: a LIST of VECT and MESH
objects) is converted the same way; a VRML reply (1.0 or 2.0) is kept as it is,
in a file of its own next to OUT, which the scene inlines. Every scene gets
one camera that shows all of it (slanted, z upwards; straight down on a
figure in z = 0, nearly along the normal of a figure in another plane) and
a light background. Exit status 2 for a
reply that holds nothing to draw (an error reply), with its message.
"""

import math
import re
import sys
import xml.etree.ElementTree as ET

BACKGROUND = (0.96, 0.96, 0.96)
FACE_COLOUR = (0.55, 0.65, 0.85)
LINE_COLOUR = (0.2, 0.2, 0.2)


class Scene:
    def __init__(self):
        self.nodes = []     # VRML text of the shapes
        self.points = []    # every coordinate, for the camera
        self.inline = None  # file name of a VRML reply kept as it is

    def faces(self, pts, faces, colours=None, per_vertex=False, colour=None):
        faces = [f for f in faces if len(f) >= 3]
        if not faces:
            return
        used = sorted({i for f in faces for i in f})
        self.points.extend(pts[i] for i in used)
        lines = ["Shape {", appearance(colour or FACE_COLOUR, lit=True),
                 " geometry IndexedFaceSet {", "  solid FALSE", "  creaseAngle 0.8",
                 "  coord Coordinate { point [", points_text(pts), "  ] }",
                 "  coordIndex [", index_text(faces), "  ]"]
        if colours:
            lines += ["  color Color { color [", colours_text(colours), "  ] }",
                      "  colorPerVertex %s" % ("TRUE" if per_vertex else "FALSE")]
        lines += [" }", "}"]
        self.nodes.append("\n".join(lines))

    def lines(self, pts, polylines, colour=None, colours=None):
        polylines = [l for l in polylines if len(l) >= 2]
        if not polylines:
            return
        if not colours or len(colours) != len(polylines):
            colours = None
            polylines = joined(polylines)
        self.points.extend(pts[i] for l in polylines for i in l)
        # Written once the size of the scene is known.
        self.nodes.append(("lines", pts, polylines, colour or LINE_COLOUR, colours))

    def dots(self, pts, colour=None):
        # Written once the size of the scene is known.
        self.points.extend(pts)
        self.nodes.append(("dots", list(pts), colour or (0.8, 0.1, 0.1)))


def line_shape(pts, polylines, colour, colours, spacing):
    """An IndexedLineSet; points of a polyline closer than spacing (about a
    pixel) to the one kept before are left out: the viewer leaves specks
    between wide segments shorter than a pixel."""
    thinned = []
    for l in polylines:
        kept = [l[0]]
        for i in l[1:-1]:
            if math.dist(pts[i], pts[kept[-1]]) >= spacing:
                kept.append(i)
        kept.append(l[-1])
        thinned.append(kept)
    lines = ["Shape {", appearance(colour, lit=False),
             " geometry IndexedLineSet {",
             "  coord Coordinate { point [", points_text(pts), "  ] }",
             "  coordIndex [", index_text(thinned), "  ]"]
    if colours:
        lines += ["  color Color { color [", colours_text(colours), "  ] }",
                  "  colorPerVertex FALSE"]
    lines += [" }", "}"]
    return "\n".join(lines)


def joined(polylines):
    """Polylines where each one that starts at the end of the one before is
    joined to it: the viewer draws wide lines without a gap at the joint."""
    out = [list(polylines[0])]
    for l in polylines[1:]:
        if l[0] == out[-1][-1]:
            out[-1].extend(l[1:])
        else:
            out.append(list(l))
    return out


def appearance(colour, lit):
    if lit:
        mat = "diffuseColor %g %g %g" % colour
    else:
        mat = "diffuseColor 0 0 0 emissiveColor %g %g %g" % colour
    # LineProperties widens the lines in view3dscene; other viewers pass over it.
    extra = "" if lit else " lineProperties LineProperties { linewidthScaleFactor 2 }"
    return " appearance Appearance { material Material { %s }%s }" % (mat, extra)


def points_text(pts):
    return "\n".join("   %g %g %g," % tuple(p) for p in pts)


def index_text(lists):
    return "\n".join("   " + " ".join(str(i) for i in l) + " -1," for l in lists)


def colours_text(colours):
    return "\n".join("   %g %g %g," % tuple(c[:3]) for c in colours)


def numbers(text):
    return [float(t) for t in text.replace(",", " ").split()]


# ------------------------------------------------------------------ JVX

def jvx_colour(text, scale=255.0):
    v = numbers(text)
    if len(v) < 3:
        return None
    return tuple(min(1.0, max(0.0, x / scale)) for x in v[:3])


def read_jvx(doc, scene):
    # The DOCTYPE names a DTD that is not fetched; the parser passes over it.
    root = ET.fromstring(doc)
    for geom in root.iter("geometry"):
        ps = geom.find("pointSet")
        if ps is None:
            continue
        pts = []
        if ps.find("points") is not None:
            # A point of dim 2 lies in z = 0.
            pts = [tuple((numbers(p.text or "") + [0.0, 0.0, 0.0])[:3])
                   for p in ps.find("points").findall("p")]
        vcolours = None
        if ps.find("colors") is not None:
            vcolours = [jvx_colour(c.text or "") for c in ps.find("colors").findall("c")]
            if None in vcolours or len(vcolours) != len(pts):
                vcolours = None
        drawn = False
        fs = geom.find("faceSet")
        if fs is not None and fs.get("face", "show") != "hide" and fs.find("faces") is not None:
            faces = [[int(x) for x in (f.text or "").split()] for f in fs.find("faces").findall("f")]
            colour = None
            c = fs.find("faces").find("color")
            if c is not None:
                colour = jvx_colour(c.text or "")
            fcolours = None
            if fs.find("colors") is not None:
                fcolours = [jvx_colour(c.text or "") for c in fs.find("colors").findall("c")]
                if None in fcolours or len(fcolours) != len(faces):
                    fcolours = None
            if fcolours:
                scene.faces(pts, faces, fcolours, False, colour)
            else:
                scene.faces(pts, faces, vcolours, True, colour)
            if fs.get("edge") == "show":
                scene.lines(pts, [f + [f[0]] for f in faces])
            drawn = drawn or bool(faces)
        ls = geom.find("lineSet")
        if ls is not None and ls.get("line", "show") != "hide" and ls.find("lines") is not None:
            lines = [[int(x) for x in (l.text or "").split()] for l in ls.find("lines").findall("l")]
            colour = None
            c = ls.find("lines").find("color")
            if c is not None:
                colour = jvx_colour(c.text or "")
            lcolours = None
            if ls.find("colors") is not None:
                lcolours = [jvx_colour(c.text or "") for c in ls.find("colors").findall("c")]
            scene.lines(pts, lines, colour, lcolours)
            drawn = drawn or bool(lines)
        if pts and (ps.get("point") == "show" or (not drawn and ps.get("point") != "hide")):
            scene.dots(pts)


# ----------------------------------------------------------------- OOGL

def oogl_tokens(text):
    """The words of an OOGL text without its comments and COMMENT blocks."""
    words = []
    for line in text.splitlines():
        line = line.split("#", 1)[0]
        words.extend(line.replace("{", " { ").replace("}", " } ").split())
    out, i = [], 0
    while i < len(words):
        if words[i] == "COMMENT":
            # COMMENT name type { ... }: passed over, braces balanced.
            i += 3
            depth = 0
            while i < len(words):
                if words[i] == "{":
                    depth += 1
                elif words[i] == "}":
                    depth -= 1
                    if depth == 0:
                        i += 1
                        break
                i += 1
            continue
        if words[i] not in ("{", "}", "=", "LIST"):
            out.append(words[i])
        i += 1
    return out


def read_oogl(text, scene):
    t = oogl_tokens(text)
    pos = 0

    def take(n):
        nonlocal pos
        v = [float(x) for x in t[pos:pos + n]]
        pos += n
        return v

    while pos < len(t):
        kind = t[pos]
        pos += 1
        if kind == "VECT":
            nl, nv, nc = (int(x) for x in take(3))
            counts = [int(x) for x in take(nl)]
            ccounts = [int(x) for x in take(nl)]
            pts = [tuple(take(3)) for _ in range(nv)]
            cols = [tuple(take(4)) for _ in range(nc)]
            lines, colours, start, ci, last = [], [], 0, 0, None
            for n, k in zip(counts, ccounts):
                idx = list(range(start, start + abs(n)))
                if n < 0:
                    idx.append(start)
                start += abs(n)
                if k > 0:
                    last = cols[ci]
                ci += k
                if len(idx) >= 2:
                    lines.append(idx)
                    colours.append(last or LINE_COLOUR)
                elif idx:
                    scene.dots([pts[idx[0]]], (last or (0.8, 0.1, 0.1))[:3])
            scene.lines(pts, lines, colours=colours if nc else None)
        elif re.fullmatch(r"C?N?4?MESH", kind):
            flags = kind[:-4]
            nu, nv = (int(x) for x in take(2))
            # x y z [w] [normal] [r g b a]; the normals are left to the
            # viewer, which lights both sides.
            width = 3 + (1 if "4" in flags else 0) + (3 if "N" in flags else 0) + (4 if "C" in flags else 0)
            pts, cols = [], []
            for _ in range(nu * nv):
                v = take(width)
                pts.append(tuple(v[:3]))
                if "C" in flags:
                    cols.append(tuple(v[-4:]))
            faces = [[j * nu + i, j * nu + i + 1, (j + 1) * nu + i + 1, (j + 1) * nu + i]
                     for j in range(nv - 1) for i in range(nu - 1)]
            scene.faces(pts, faces, cols or None, True)
        else:
            raise ValueError("OOGL object %s is not read here" % kind)


# ----------------------------------------------------------------- VRML

def read_vrml(body, scene, out):
    kept = re.sub(r"\.wrl$", "", out) + ".reply.wrl"
    with open(kept, "w", encoding="latin-1") as f:
        f.write(body)
    scene.inline = kept.rsplit("/", 1)[-1]
    # The coordinates of its point fields, for the camera (the replies
    # place their shapes without transformations).
    for block in re.findall(r"\bpoint\s*\[([^\]]*)\]", body):
        v = numbers(block)
        scene.points.extend(tuple(v[i:i + 3]) for i in range(0, len(v) - 2, 3))


# --------------------------------------------------------------- camera

def camera(points):
    lo = [min(p[k] for p in points) for k in range(3)]
    hi = [max(p[k] for p in points) for k in range(3)]
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    size = [b - a for a, b in zip(lo, hi)]
    radius = max(math.dist(p, centre) for p in points)
    normal = plane_normal(points, centre)
    if size[2] <= 1e-9 * max(1.0, max(size)):
        # A figure in z = 0: seen from above, x to the right, y upwards.
        back, up = (0.0, 0.0, 1.0), (0.0, 1.0, 0.0)
    elif normal is not None:
        # Another plane figure: seen nearly along its normal, a little from
        # above, so that it is not seen edge-on.
        # The side the slanted view below looks from (+x, -y, +z).
        if normal[2] < 0 or (normal[2] == 0 and normal[0] - normal[1] < 0):
            normal = tuple(-a for a in normal)
        along = normalise(cross(normal, cross((0.0, 0.0, 1.0), normal)))
        back = normalise(tuple(n + 0.5 * a for n, a in zip(normal, along)))
        up = (0.0, 0.0, 1.0)
    else:
        back, up = normalise((0.8, -0.45, 0.75)), (0.0, 0.0, 1.0)
    right = normalise(cross(up, back))
    up = cross(back, right)
    fov = 0.7
    dist = (radius or 0.1) / math.sin(fov / 2) * 1.02
    eye = [c + dist * b for c, b in zip(centre, back)]
    axis, angle = axis_angle(right, up, back)
    return eye, axis, angle, fov, radius


def plane_normal(points, centre):
    """The normal of the plane that holds all points, or None."""
    c = [[0.0] * 3 for _ in range(3)]
    for p in points:
        d = [a - b for a, b in zip(p, centre)]
        for i in range(3):
            for j in range(3):
                c[i][j] += d[i] * d[j]
    values, vectors = eigen3(c)
    k = min(range(3), key=lambda i: values[i])
    if values[k] > 1e-8 * max(values) or max(values) <= 0:
        return None
    return normalise(tuple(vectors[i][k] for i in range(3)))


def eigen3(a):
    """Eigenvalues and eigenvectors (columns) of a symmetric 3 x 3 matrix (Jacobi)."""
    a = [row[:] for row in a]
    v = [[1.0 if i == j else 0.0 for j in range(3)] for i in range(3)]
    for _ in range(50):
        p, q = max(((0, 1), (0, 2), (1, 2)), key=lambda ij: abs(a[ij[0]][ij[1]]))
        if abs(a[p][q]) < 1e-30:
            break
        theta = (a[q][q] - a[p][p]) / (2 * a[p][q])
        t = math.copysign(1.0, theta) / (abs(theta) + math.sqrt(theta * theta + 1))
        cs = 1 / math.sqrt(t * t + 1)
        sn = t * cs
        for k in range(3):
            akp, akq = a[k][p], a[k][q]
            a[k][p], a[k][q] = cs * akp - sn * akq, sn * akp + cs * akq
        for k in range(3):
            apk, aqk = a[p][k], a[q][k]
            a[p][k], a[q][k] = cs * apk - sn * aqk, sn * apk + cs * aqk
        for k in range(3):
            vkp, vkq = v[k][p], v[k][q]
            v[k][p], v[k][q] = cs * vkp - sn * vkq, sn * vkp + cs * vkq
    return [a[i][i] for i in range(3)], v


def normalise(v):
    n = math.sqrt(sum(x * x for x in v))
    return tuple(x / n for x in v)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def axis_angle(x, y, z):
    """The rotation whose matrix has the columns x, y, z, as axis and angle."""
    m = [[x[0], y[0], z[0]], [x[1], y[1], z[1]], [x[2], y[2], z[2]]]
    tr = m[0][0] + m[1][1] + m[2][2]
    if tr > 0:
        s = math.sqrt(tr + 1.0) * 2
        q = (0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s)
    elif m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = math.sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2
        q = ((m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s)
    elif m[1][1] > m[2][2]:
        s = math.sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2
        q = ((m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s)
    else:
        s = math.sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2
        q = ((m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s)
    w, v = q[0], q[1:]
    n = math.sqrt(sum(a * a for a in v))
    if n < 1e-12:
        return (0.0, 0.0, 1.0), 0.0
    return tuple(a / n for a in v), 2 * math.atan2(n, w)


# ----------------------------------------------------------------- main

def main():
    reply_path, out = sys.argv[1], sys.argv[2]
    with open(reply_path, "rb") as f:
        data = f.read()
    text = data.decode("latin-1")
    # The CGI header block, when there is one.
    body = text
    if re.match(r"[A-Za-z-]+: ", text):
        body = text.split("\n\n", 1)[1] if "\n\n" in text else ""
    scene = Scene()
    start = body.find("<jvx-model")
    if body.startswith("#VRML"):
        read_vrml(body, scene, out)
    elif start >= 0:
        xml_start = body.find("<?xml")
        doc = body[xml_start if 0 <= xml_start < start else start:]
        read_jvx(doc.encode("latin-1"), scene)
    elif re.match(r"(LIST|VECT|C?N?4?MESH)\b", body):
        read_oogl(body, scene)
    else:
        print("nothing to draw: %s" % body.strip().splitlines()[0] if body.strip() else "empty reply",
              file=sys.stderr)
        sys.exit(2)
    if not scene.points:
        print("nothing to draw: the reply holds no coordinates", file=sys.stderr)
        sys.exit(2)

    eye, axis, angle, fov, radius = camera(scene.points)
    parts = ["#VRML V2.0 utf8",
             "Background { skyColor [ %g %g %g ] }" % BACKGROUND,
             "Viewpoint { position %g %g %g orientation %g %g %g %g fieldOfView %g }"
             % (tuple(eye) + tuple(axis) + (angle, fov)),
             'NavigationInfo { type "EXAMINE" headlight TRUE }']
    if scene.inline:
        parts.append('Inline { url "%s" }' % scene.inline)
    # A single point is a ball in the middle of the picture.
    dot = radius * 0.03 if radius > 0 else 0.01
    for node in scene.nodes:
        if isinstance(node, tuple) and node[0] == "lines":
            # A pixel of the 320 x 240 picture is about radius / 110.
            parts.append(line_shape(*node[1:], spacing=(radius or 0.1) / 100))
        elif isinstance(node, tuple):
            _, pts, colour = node
            for p in pts:
                parts.append("Transform { translation %g %g %g children Shape {"
                             " appearance Appearance { material Material { diffuseColor %g %g %g } }"
                             " geometry Sphere { radius %g } } }" % (tuple(p) + tuple(colour[:3]) + (dot,)))
        else:
            parts.append(node)
    with open(out, "w", encoding="latin-1") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
