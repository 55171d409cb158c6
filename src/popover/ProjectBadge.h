#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;

namespace pelorin {

class FaviconCache;
class FaviconImage;

// The square project tile beside project rows, activity rows and work cards: the project's favicon, or
// the first letter of its name while there is none.
class ProjectBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr double cornerFactor = 0.27;
    static constexpr double letterFactor = 0.5;
    static constexpr double borderWidth = 0.5;

    // The cache is the process's one unless a test passes its own.
    ProjectBadge(const QString& name, const std::optional<QString>& faviconURL, double size, QWidget* parent = nullptr,
                 FaviconCache* cache = nullptr);

    void setProject(const QString& name, const std::optional<QString>& faviconURL);

    // The favicon address to load: the text trimmed, when it parses and is http or https.
    static std::optional<QUrl> url(const std::optional<QString>& faviconText);
    // The first user-perceived character of the name, upper-cased; empty for an empty name.
    static QString letter(const QString& name);

    double side() const { return m_size; }
    FaviconImage* favicon() const { return m_favicon; }
    QString placeholderText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLetterColour();

    double m_size;
    FaviconImage* m_favicon;
    QLabel* m_letter;
};

} // namespace pelorin
