// launcher-art: draws every picture of the launcher into one folder:
//   launcher-art data/launcher
// The pictures share the programs' look: a deep blue to sky blue band, light
// blue-grey panels, white line glyphs and rounded corners. Change them here,
// run the tool and commit the PNG files it writes.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>
#include <string>

#include "tools/art-kit/ArtKit.h"

namespace {

using namespace rurovaz::art;

// Borrowed from runPictureTool: main sets it before the first drawing function runs, and it is
// null until then.
PictureFolder* folder = nullptr;

// The brand mark: two monitors joined by an arc, on a rounded square.
void brandMark(QPainter& p, QRectF area) {
    // Runs diagonally, light at the top left and dark at the bottom right.
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, kSkyBlue);
    fill.setColorAt(1, kDeepBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(area, area.width() * 0.22, area.width() * 0.22);
    // Every measure below is a share of the width, so one drawing serves the 52 pixel mark of the
    // login skin and the 30 pixel one of the icon. The area should be square, because the glyphs
    // ignore its height.
    const double s = area.width();
    // The monitors cover 0.1 to 0.46 and 0.54 to 0.9 of the width, which leaves equal margins. The
    // pen is 2.6 wide at 52 pixels and 1.5 at 30; the floor of 1.2 takes over below a width of 24.
    monitor(p, area.topLeft() + QPointF(s * 0.1, s * 0.42), s * 0.36, Qt::white, std::max(1.2, s * 0.05));
    monitor(p, area.topLeft() + QPointF(s * 0.54, s * 0.42), s * 0.36, Qt::white, std::max(1.2, s * 0.05));
    QPainterPath arc;
    // Starts above the middle of the left monitor (0.1 + 0.36 / 2 = 0.28) and ends above that of
    // the right one (0.54 + 0.18 = 0.72). If the monitors move, these ends have to follow. The
    // control points at 0.1 pull the top of the curve up to 0.17, not to 0.1 itself.
    arc.moveTo(area.left() + s * 0.28, area.top() + s * 0.38);
    arc.cubicTo(area.left() + s * 0.34, area.top() + s * 0.1, area.left() + s * 0.66, area.top() + s * 0.1,
                area.left() + s * 0.72, area.top() + s * 0.38);
    p.setPen(QPen(kGold, std::max(1.2, s * 0.06), Qt::SolidLine, Qt::RoundCap));
    // drawPath also fills with the current brush, which would colour the space under the arc.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
}

// Paints from back to front: ground, title band, brand mark with its texts, input panel, glyphs
// and last the frame. Each step covers what came before, so the order matters.
void loginSkin() {
    folder->save(draw(QSize(300, 230),
                      [](QPainter& p) {
                          const QRectF whole(0, 0, 300, 230);
                          p.setPen(Qt::NoPen);
                          p.setBrush(vertical(whole, kPanelTop, kPanelBottom));
                          p.drawRect(whole);
                          // The gradient changes only from left to right, so it can be built over
                          // the whole picture and used for a band 30 high.
                          p.setBrush(across(whole, kDeepBlue, kSkyBlue));
                          p.drawRect(QRectF(0, 0, 300, 30));
                          p.setBrush(QColor(255, 255, 255, 40));
                          p.drawRect(QRectF(0, 0, 300, 1));

                          brandMark(p, QRectF(24, 44, 52, 52));
                          p.setPen(kDeepBlue);
                          p.setFont(font("DejaVu Sans", 26, true));
                          p.drawText(QRectF(88, 42, 200, 34), Qt::AlignLeft | Qt::AlignVCenter, "RUROVAZ");
                          p.setPen(kInk);
                          p.setFont(font(kKoreanFont, 12, false));
                          // Qt reads a plain char literal as UTF-8, so this source has to stay
                          // saved in that encoding.
                          p.drawText(QRectF(89, 74, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, "원격 지원 서비스");

                          // Leaves 12 pixels free on the left, on the right (12 + 276 = 288 of
                          // 300) and below (114 + 104 = 218 of 230).
                          const QRectF panel(12, 114, 276, 104);
                          p.setPen(QPen(kEdge, 1));
                          p.setBrush(QColor(255, 255, 255, 200));
                          // A pen 1 wide is centred on its path. Moving the path in by half a
                          // pixel makes the straight edges fill whole pixels, where whole
                          // coordinates would smear them over two under antialiasing.
                          p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

                          // A person before the ID box, a padlock before the password.
                          p.setPen(QPen(kDeepBlue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                          p.setBrush(Qt::NoBrush);
                          p.drawEllipse(QPointF(36, 134), 4, 4);
                          QPainterPath shoulders;
                          // Runs from 28.5 to 43.5, so its middle is x 36, right under the head.
                          // The curve rises to about y 140, which leaves a small gap below the
                          // head's edge at 138.
                          shoulders.moveTo(28.5, 145);
                          shoulders.cubicTo(29, 138.5, 43, 138.5, 43.5, 145);
                          p.drawPath(shoulders);
                          // Also centred on x 36 (29.5 + 13 / 2), so the padlock stands in one
                          // column with the person.
                          p.drawRoundedRect(QRectF(29.5, 164, 13, 10), 2, 2);
                          // Qt counts arc angles in sixteenths of a degree, anticlockwise from
                          // three o'clock, so 0 to 180 * 16 is the upper half. The ends lie at y
                          // 163, where the round caps meet the outline of the body below.
                          p.drawArc(QRectF(32, 157, 8, 12), 0, 180 * 16);

                          p.setPen(QPen(QColor(0xc9, 0xd5, 0xe2), 1));
                          // The half in y 185.5 puts the line on exactly one pixel row; it ends 12
                          // pixels inside the panel on both sides.
                          p.drawLine(QPointF(24, 185.5), QPointF(276, 185.5));

                          p.setPen(QPen(kDeepBlue.darker(120), 1));
                          p.setBrush(Qt::NoBrush);
                          // Drawn last so that the ground and the band do not cover the border.
                          p.drawRoundedRect(QRectF(0.5, 0.5, 299, 229), 4, 4);
                      }),
                 "login_skin.png");
}

// A picture button of 63x52 with a glyph and a word; `shade` lightens (>0) or darkens (<0).
QImage bigButton(QColor top, QColor bottom, const char* word, bool stopGlyph, int shade, bool pressed) {
    return draw(QSize(63, 52), [&](QPainter& p) {
        // A pressed button sits one pixel lower, and its lower edge then reaches the picture's
        // edge: 1 + 1 + 50 = 52.
        const QRectF area = QRectF(1, 1, 61, 50).translated(0, pressed ? 1 : 0);
        // Qt takes these factors in percent. A shade of 25 gives lighter(125), -15 gives
        // darker(115), and 0 gives darker(100), which leaves the colour as it is.
        auto tone = [shade](QColor c) { return shade > 0 ? c.lighter(100 + shade) : c.darker(100 - shade); };
        p.setPen(Qt::NoPen);
        // The shadow is fainter while pressed, so the button seems to lie closer to the ground.
        p.setBrush(QColor(0, 0, 0, pressed ? 20 : 45));
        p.drawRoundedRect(area.translated(0, 1.5), 7, 7);
        p.setBrush(vertical(area, tone(top), tone(bottom)));
        // Derived from the toned bottom colour, so the border follows the hover and pressed shades
        // by itself.
        p.setPen(QPen(tone(bottom).darker(125), 1));
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, pressed ? 20 : 55));
        // A gloss over the upper 42 percent, 21 of 50 pixels. It comes before the glyph and the
        // word, so both stay pure white.
        p.drawRoundedRect(QRectF(area.left() + 2, area.top() + 2, area.width() - 4, area.height() * 0.42), 5, 5);

        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The glyph's middle is 17 below the button's top and the word's box starts at 29. That
        // leaves room for the power sign's radius of 8 and the stop square's half side of 6. Both
        // hang on area, so they move along when pressed.
        const QPointF centre(area.center().x(), area.top() + 17);
        if (stopGlyph) {
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(centre.x() - 6, centre.y() - 6, 12, 12), 2, 2);
        } else {
            powerSign(p, centre, 8);
        }
        p.setPen(Qt::white);
        p.setFont(font(kKoreanFont, 12, true));
        p.drawText(QRectF(area.left(), area.top() + 29, area.width(), 18), Qt::AlignCenter, word);
    });
}

// The states of one button differ only in shade and pressed offset. The disabled picture is the
// normal one passed through greyed, so a change to the normal look carries over.
void bigButtons() {
    folder->save(bigButton(kSkyBlue, kDeepBlue, "접속", false, 0, false), "connect_normal.png");
    folder->save(bigButton(kSkyBlue, kDeepBlue, "접속", false, 25, false), "connect_hover.png");
    folder->save(bigButton(kSkyBlue, kDeepBlue, "접속", false, -15, true), "connect_pressed.png");
    folder->save(greyed(bigButton(kSkyBlue, kDeepBlue, "접속", false, 0, false)), "connect_disabled.png");
    folder->save(bigButton(kStopTop, kStopBottom, "중지", true, 0, false), "stop_normal.png");
    folder->save(bigButton(kStopTop, kStopBottom, "중지", true, 20, false), "stop_hover.png");
    folder->save(bigButton(kStopTop, kStopBottom, "중지", true, -15, true), "stop_pressed.png");
}

// 17x17 buttons on the title band: a white glyph, with a plate when hovered or pressed.
QImage smallButton(bool closeGlyph, QColor plate, bool pressed) {
    return draw(QSize(17, 17), [&](QPainter& p) {
        // A fully transparent plate stands for no plate, which is how the normal state is asked
        // for.
        if (plate.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(plate);
            p.drawRoundedRect(QRectF(0.5, 0.5, 16, 16), 3, 3);
        }
        // Moves the glyph a little down and to the right as the sign of being pressed; the plate
        // stays in place.
        const double shift = pressed ? 0.6 : 0;
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        if (closeGlyph) {
            // From 5 to 12 the cross is centred on 8.5, the middle of the 17 pixel picture.
            p.drawLine(QPointF(5 + shift, 5 + shift), QPointF(12 + shift, 12 + shift));
            p.drawLine(QPointF(12 + shift, 5 + shift), QPointF(5 + shift, 12 + shift));
        } else {
            p.drawLine(QPointF(5 + shift, 11.5 + shift), QPointF(12 + shift, 11.5 + shift));
        }
    });
}

// The close button gets solid red plates. Those of minimise are white or black at an alpha of 60,
// so whatever lies behind the picture shows through.
void smallButtons() {
    folder->save(smallButton(true, QColor(255, 255, 255, 0), false), "close_normal.png");
    folder->save(smallButton(true, QColor(0xe0, 0x4a, 0x3c), false), "close_hover.png");
    folder->save(smallButton(true, QColor(0xa8, 0x30, 0x26), true), "close_pressed.png");
    folder->save(smallButton(false, QColor(255, 255, 255, 0), false), "minimise_normal.png");
    folder->save(smallButton(false, QColor(255, 255, 255, 60), false), "minimise_hover.png");
    folder->save(smallButton(false, QColor(0, 0, 0, 60), true), "minimise_pressed.png");
}

void connecting() {
    // Shown at twice its size: soft shapes only, nothing that would blur.
    folder->save(draw(QSize(180, 70),
                      [](QPainter& p) {
                          const QRectF whole(0, 0, 180, 70);
                          p.setPen(Qt::NoPen);
                          p.setBrush(vertical(whole, QColor(0xfb, 0xfd, 0xff), kPanelBottom));
                          p.drawRect(whole);
                          p.setBrush(across(whole, kDeepBlue, kSkyBlue));
                          p.drawRect(QRectF(0, 0, 180, 3));
                          // Centred across the picture and gone at 70 pixels from its middle, so
                          // it fades out at x 20 and 160, before the sides. Below, the picture's
                          // edge cuts it off.
                          QRadialGradient glow(QPointF(90, 24), 70);
                          glow.setColorAt(0, QColor(0x2f, 0x8f, 0xc9, 40));
                          glow.setColorAt(1, QColor(0x2f, 0x8f, 0xc9, 0));
                          p.setBrush(glow);
                          p.drawRect(whole);
                      }),
                 "connecting_background.png");

    // Counts both the frames and the dots, so the travelling dot stands on each place once per
    // round. The spacing below is made for eight: the last dot lies at 48 + 7 * 15 = 153 and, at
    // radius 5, ends at 158, short of the right monitor at 166.
    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame) {
        const QImage image = draw(QSize(200, 36), [frame](QPainter& p) {
            monitor(p, QPointF(2, 2), 32, kDeepBlue, 2.2);
            monitor(p, QPointF(166, 2), 32, kDeepBlue, 2.2);
            for (int dot = 0; dot < kFrames; ++dot) {
                const int behind = frame - dot;  // how far this dot lies behind the travelling one
                QColor colour(0xc4, 0xd2, 0xe0);
                double radius = 3;
                if (behind == 0) {
                    colour = kSkyBlue;
                    radius = 5;
                } else if (behind > 0 && behind < 3) {
                    // The tail is two dots long. In frame 3, dot 3 leads, dot 2 has alpha 140 and
                    // radius 3.6, dot 1 has alpha 80 and radius 3.2, and dot 0 is grey again. The
                    // tail does not wrap round: frame 0 shows only the leading dot.
                    colour = QColor(0x2f, 0x8f, 0xc9, 200 - behind * 60);
                    radius = 4 - behind * 0.4;
                }
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(QPointF(48 + dot * 15, 16), radius, radius);
            }
        });
        // The joined string is a temporary that lives until the end of this statement, so the
        // pointer from c_str stays valid during save.
        folder->save(image, ("connecting_frame_" + std::to_string(frame) + ".png").c_str());
    }
}

void icons() {
    folder->save(draw(QSize(32, 32), [](QPainter& p) { brandMark(p, QRectF(1, 1, 30, 30)); }), "launcher_icon.png");
    folder->save(draw(QSize(32, 32),
                      [](QPainter& p) {
                          // Repeats the diagonal of the brand mark so that the two icons look
                          // related.
                          QLinearGradient fill(0, 0, 32, 32);
                          fill.setColorAt(0, kSkyBlue);
                          fill.setColorAt(1, kDeepBlue);
                          p.setPen(Qt::NoPen);
                          p.setBrush(fill);
                          p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
                          p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
                          for (int row = 0; row < 4; ++row) {
                              // Puts the rows at y 9, 14, 19 and 24; the last line stops at 18,
                              // not 23, like the short end of a list.
                              const double y = 9 + row * 5;
                              // With a round cap a single point comes out as a disc as wide as the
                              // pen.
                              p.drawPoint(QPointF(9, y));
                              p.drawLine(QPointF(13, y), QPointF(row == 3 ? 18 : 23, y));
                          }
                      }),
                 "process_list_icon.png");
}

}  // namespace

int main(int argc, char** argv) {
    return runPictureTool(argc, argv, "launcher-art", [](PictureFolder& pictures) {
        // Has to come first, since the functions below save through this pointer. Among themselves
        // they can run in any order, as each writes files of its own.
        folder = &pictures;
        loginSkin();
        bigButtons();
        smallButtons();
        connecting();
        icons();
    });
}
